// Telling the player on Windows. The game is a GUI program: started from
// Explorer it has no console, and started from a command prompt it is not
// given the prompt's. So each telling goes to the standard handle when
// there is one (a redirection, or a console program that started the
// game), else to the console of the program that started the game when it
// has one, and in any case into a message box.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>

#include <windows.h>

#include "tell_player.h"

namespace {

constexpr const wchar_t* BoxTitle = L"Moonline";

struct TellingState {
    // What has been told since the last box.
    std::string told;
    bool failed = false;
    // The parent's console, once asked for: 0 not yet, 1 attached, -1 none.
    int attached = 0;
    // The box shown in passing, on a thread of its own.
    std::thread passing;
    std::atomic<bool> passingShown{false};
    std::atomic<bool> passingClosed{false};
    DWORD passingThreadId = 0;
};

TellingState telling;

std::wstring Wide(const std::string& text)
{
    // UTF-8 as SDL gives its errors; the ANSI code page for whatever is not.
    UINT page = CP_UTF8;
    int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        page = CP_ACP;
        length = MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    }
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    }
    return wide;
}

bool Usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A console takes wide text with its lines ended in CR LF; a file or a
// pipe the bytes as they are.
void WriteTo(HANDLE handle, const std::string& text)
{
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) != 0) {
        std::string lines;
        for (const char c : text) {
            if (c == '\n') {
                lines += '\r';
            }
            lines += c;
        }
        const std::wstring wide = Wide(lines);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void WriteToConsole(Telling kind, const std::string& text)
{
    HANDLE standard = GetStdHandle(kind == Telling::Answer ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (Usable(standard)) {
        WriteTo(standard, text);
        return;
    }
    if (telling.attached == 0) {
        // The command prompt's console. (Wine gives a GUI program the
        // console of the program that started it, already attached.) The
        // prompt has already shown its next prompt, so the text starts on a
        // line of its own.
        AttachConsole(ATTACH_PARENT_PROCESS);
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        telling.attached = console != INVALID_HANDLE_VALUE ? 1 : -1;
        if (console != INVALID_HANDLE_VALUE) {
            WriteTo(console, "\n");
            CloseHandle(console);
        }
    }
    if (telling.attached == 1) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            WriteTo(console, text);
            CloseHandle(console);
        }
    }
}

// The box's text: the lines as the terminal has them, each begun with a
// capital where the program's name in front of it is left out. The box
// wraps its lines itself, in proportional type: a paragraph the terminal
// has wrapped is one line again, each option one line ("--scale N: open
// ..."), and the usage a paragraph of its own.
std::wstring BoxText(const std::string& text)
{
    enum class Was { Other, Prose, Option };
    std::string box;
    Was was = Was::Other;
    const auto startLine = [&box] {
        if (!box.empty()) {
            box += "\r\n";
        }
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t words = line.find_first_not_of(' ');
        if (words == std::string::npos) {
            startLine();
            was = Was::Other;
        } else if (line.rfind("  --", 0) == 0) {
            const std::size_t gap = line.find("  ", 2);
            const std::size_t does = gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
            startLine();
            box += does == std::string::npos ? line.substr(2) : line.substr(2, gap - 2) + ": " + line.substr(does);
            was = Was::Option;
        } else if (words > 0) {
            if (was != Was::Option) {
                startLine();
                was = Was::Other;
            } else {
                box += ' ';
            }
            box += line.substr(words);
        } else if (line.rfind("moonline: ", 0) == 0) {
            line.erase(0, 10);
            if (!line.empty()) {
                line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
            }
            startLine();
            box += line;
            was = Was::Other;
        } else if (line.rfind("Usage: ", 0) == 0) {
            if (!box.empty()) {
                box += "\r\n";
            }
            startLine();
            box += line;
            was = Was::Other;
        } else {
            if (was == Was::Prose) {
                box += ' ';
            } else {
                startLine();
            }
            box += line;
            was = Was::Prose;
        }
    }
    return Wide(box);
}

BOOL CALLBACK CloseBox(HWND window, LPARAM /*unused*/)
{
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

void TellPlayer(Telling kind, const std::string& text)
{
    WriteToConsole(kind, text);
    telling.told += text;
    telling.failed = telling.failed || kind == Telling::Failure;
}

void ShowTold()
{
    if (telling.told.empty()) {
        return;
    }
    const UINT icon = telling.failed ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxW(nullptr, BoxText(telling.told).c_str(), BoxTitle, MB_OK | icon | MB_SETFOREGROUND);
    telling.told.clear();
    telling.failed = false;
}

void TellPlayerInPassing(const std::string& text)
{
    WriteToConsole(Telling::Failure, text);
    if (telling.passing.joinable()) {
        return;
    }
    telling.passingShown = false;
    telling.passingClosed = false;
    telling.passing = std::thread([box = BoxText(text)] {
        telling.passingThreadId = GetCurrentThreadId();
        telling.passingShown = true;
        MessageBoxW(nullptr, box.c_str(), BoxTitle, MB_OK | MB_ICONWARNING);
        telling.passingClosed = true;
    });
}

void TellPlayerAside(const std::string& text)
{
    // A game started from Explorer has no console: Log.txt has it then.
    WriteToConsole(Telling::Failure, text);
}

void EndTelling()
{
    if (!telling.passing.joinable()) {
        return;
    }
    // The box may not be up yet: it is closed as soon as it is.
    while (!telling.passingClosed) {
        if (telling.passingShown) {
            EnumThreadWindows(telling.passingThreadId, CloseBox, 0);
        }
        Sleep(10);
    }
    telling.passing.join();
}

const char* const StartInTheGameFolder =
    "moonline: unpack the whole zip into a folder of its own and start moonline.exe there, beside its data folder\n";
