// Log.txt in the browser: the page's console, a line a message. There is no
// file; the descriptor only says that the log is open.
#include "log_file.h"
#include "web/browser.h"

namespace {

constexpr int ConsoleLog = 1;

}  // namespace

int OpenLogFile(const char* /*path*/, LogMode /*mode*/, std::string* /*why*/)
{
    return ConsoleLog;
}

void CloseLogFile(int /*fd*/) {}

void WriteLine(int /*fd*/, const char* line, std::size_t length)
{
    WriteToConsole(line, length - 1);  // the console ends each message itself
}
