// The arguments from the wide command line, split by Windows' own quoting
// rules (CommandLineToArgvW), each in UTF-8.
#include <string>
#include <vector>

#include <windows.h>
// (After windows.h, whose types it uses.)
#include <shellapi.h>

#include "program_arguments.h"
#include "windows/wide_text.h"

namespace {

// The arguments' text, and the pointers handed out to it.
std::vector<std::string> arguments;
std::vector<char*> pointers;

}  // namespace

void TakeProgramArguments(int* argc, char*** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        // The C runtime's, which is what the game had before.
        return;
    }
    arguments.clear();
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    pointers.clear();
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    *argc = count;
    *argv = pointers.data();
}
