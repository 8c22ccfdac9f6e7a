// Asset paths on Windows: the game's own names ("data\BG.png") are already
// this system's, so they are used as they stand.
#include "paths.h"

std::string MapGamePath(const char* gamePath)
{
    return gamePath != nullptr ? gamePath : "";
}
