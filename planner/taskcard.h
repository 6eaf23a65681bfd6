// One task on a full screen, read-only, under a title; waits for a key.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/records.h"

// 0 when the user pressed Esc, 1 for any other key.
int16_t taskcard(const Project* project, const Task* task, std::string_view title);
