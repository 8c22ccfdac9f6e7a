// The game names its files Windows style ("data\num.png"); this system
// separates folders with '/'. File names are matched exactly, case included.
#pragma once

#include <string>

std::string MapGamePath(const char* gamePath);
