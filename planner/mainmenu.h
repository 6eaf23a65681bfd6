// The main menu, from which every run ends.
#pragma once

[[noreturn]] void mainmenu();
