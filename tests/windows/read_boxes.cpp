// Reads the game's message boxes as a player sees them, for the tests under
// Wine: prints the text of each box titled "Moonline" on the screen, a
// "box" line before each, and exits 0; 1 when there is none. With --close
// it then presses each one's OK button.
//
// With --run PROGRAM ARGUMENTS it starts the program instead as a command
// prompt starts a GUI program: with no standard handles, its console there
// for the program to attach to; and exits with the program's exit code.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

struct Found {
    std::vector<HWND> boxes;
};

std::string Utf8(const std::wstring& wide)
{
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                            nullptr);
    }
    return text;
}

// A window's text as the system keeps it: for another program's window
// GetWindowTextW sends it no message, so a busy game cannot hold this up.
std::wstring TextOf(HWND window)
{
    std::wstring text(4096, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    std::wstring lines;
    for (const wchar_t c : text) {
        if (c != L'\r') {
            lines += c;
        }
    }
    return lines;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM /*unused*/)
{
    if (ClassOf(child) == L"Static") {
        const std::wstring text = TextOf(child);
        if (!text.empty()) {
            std::printf("%s\n", Utf8(text).c_str());
        }
    }
    return TRUE;
}

BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    // A dialog's window class, as MessageBox makes it.
    if (ClassOf(window) == L"#32770" && IsWindowVisible(window) && TextOf(window) == L"Moonline") {
        reinterpret_cast<Found*>(found)->boxes.push_back(window);
    }
    return TRUE;
}

}  // namespace

// Starts the program with no standard handles, as a console program's GUI
// child has them on Windows.
int Run(int argc, char** argv)
{
    std::string command;
    for (int i = 2; i < argc; ++i) {
        command += std::string(i > 2 ? " " : "") + "\"" + argv[i] + "\"";
    }
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process) == 0) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", command.c_str(), GetLastError());
        return 125;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--run") == 0) {
        return Run(argc, argv);
    }
    const bool close = argc > 1 && std::strcmp(argv[1], "--close") == 0;
    // Lines end in a bare newline, as the test reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    Found found;
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&found));
    for (HWND box : found.boxes) {
        std::printf("box\n");
        EnumChildWindows(box, PrintStatic, 0);
        if (close) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    }
    std::fflush(stdout);
    return found.boxes.empty() ? 1 : 0;
}
