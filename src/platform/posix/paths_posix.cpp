/*
 * Turns a game path's backslashes into slashes; null gives an empty path.
 */
#include "paths.h"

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
