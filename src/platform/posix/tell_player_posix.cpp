// Telling the player on Linux and in the browser: the terminal (the
// browser's console, whose lines the page's status shows), at once.
#include <cstdio>

#include "tell_player.h"

void TellPlayer(Telling kind, const std::string& text)
{
    std::FILE* to = kind == Telling::Answer ? stdout : stderr;
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

void ShowTold() {}

void TellPlayerInPassing(const std::string& text)
{
    TellPlayer(Telling::Failure, text);
}

void TellPlayerAside(const std::string& text)
{
    TellPlayer(Telling::Failure, text);
}

void EndTelling() {}

const char* const StartInTheGameFolder =
    "moonline: start it from the folder that holds data/ (a build's: cd build && ./moonline), "
    "or start the installed moonline\n";
