// Reads the game's message boxes as a player sees them, for the tests under
// Wine: prints the text of each box titled "Moonline" on the screen, a
// "box" line before each, and exits 0; 1 when there is none. With --close
// it then presses each one's OK button.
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

int main(int argc, char** argv)
{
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
