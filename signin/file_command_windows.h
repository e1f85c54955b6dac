#pragma once
// Where the main window's file commands hand over in the running program:
// the access-code window, the program's first windows and the converter
// program beside this one.
#include "mainwin/file_commands.h"

namespace signin {

mainwin::FileCommandWindows& programFileCommandWindows();

}  // namespace signin
