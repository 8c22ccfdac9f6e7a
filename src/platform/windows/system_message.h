// What Windows itself says of an error code, for the log.
#pragma once

#include <string>

#include <windows.h>

// The system's message for `error`, without its closing full stop and line
// break; "error N" when the system has none.
std::string SystemMessage(DWORD error);
