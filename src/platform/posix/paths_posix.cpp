/*
 * Turns a game path's backslashes into slashes, and finds the working folder and whether it holds
 * a data folder.
 */
#include "paths.h"

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

std::string MapGamePath(const char* gamePath)
{
    std::string path = gamePath != nullptr ? gamePath : "";
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

// Here the game's files are always the working folder's.
const GameFolder& FindGameFolder()
{
    // Looked up once, at the first call; a later change of working folder goes unseen.
    static const GameFolder found = [] {
        GameFolder folder;
        char here[PATH_MAX];
        folder.path = getcwd(here, sizeof here) != nullptr ? here : ".";
        struct stat status {};
        folder.hasData = stat("data", &status) == 0 && S_ISDIR(status.st_mode);
        return folder;
    }();
    return found;
}
