// Where the program runs from: its own executable and the working folder.
#pragma once
#include <string>

namespace platform {

// The full path of the running executable; empty when it cannot be found.
std::string ModuleFileName();

// The process's current working folder; empty on failure.
std::string CurrentDirectory();

// The character that joins a folder and a name in this system's paths.
char PathSeparator();

}  // namespace platform
