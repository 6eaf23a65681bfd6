// The key codes: a character's code 1-255 (code page 437), or a PC scan
// code times 256 for keys without a character.
#pragma once

#include <cstdint>

using KeyCode = uint16_t;

constexpr KeyCode KEY_ESC = 27;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_DEL = 127;
constexpr KeyCode KEY_UP = 0x4800;
constexpr KeyCode KEY_DOWN = 0x5000;
constexpr KeyCode KEY_LEFT = 0x4B00;
constexpr KeyCode KEY_RIGHT = 0x4D00;
constexpr KeyCode KEY_DELETE = 0x5300;
constexpr KeyCode KEY_HOME = 0x4700;
constexpr KeyCode KEY_END = 0x4F00;
constexpr KeyCode KEY_PGUP = 0x4900;
constexpr KeyCode KEY_PGDN = 0x5100;
constexpr KeyCode KEY_INSERT = 0x5200;
constexpr KeyCode KEY_CTRLEND = 0x7500;
constexpr KeyCode KEY_F1 = 0x3B00;  // F1-F10 are 0x3B00-0x4400
constexpr KeyCode KEY_F11 = 0x8500;
constexpr KeyCode KEY_F12 = 0x8600;
