// The game names its files Windows style ("data\num.png"); this system
// separates folders with '/'. File names are matched exactly, case included.
#pragma once

#include <string>

std::string MapGamePath(const char* gamePath);

// The folder the game's own files (data\, Log.txt) are found in: the
// working folder, or on Windows moonline.exe's own folder when only that
// one has data\ (a shortcut with no "Start in", a command line given in
// another folder). Looked for once, at the first call.
struct GameFolder {
    std::string path;            // as the player reads it, in UTF-8
    bool hasData = false;        // data\ is in it
    bool besideProgram = false;  // the program's folder, taken as the working folder has no data\.
};
const GameFolder& FindGameFolder();
