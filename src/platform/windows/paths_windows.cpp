// Asset paths on Windows: the game's own names ("data\BG.png", "Log.txt")
// are already this system's. They are the working folder's, unless only
// moonline.exe's own folder has data\: then they are looked for there.
#include "paths.h"

#include <windows.h>

#include "windows/wide_text.h"

namespace {

// The longest path Windows' wide calls take.
constexpr DWORD LongestPath = 32768;

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring WorkingFolder()
{
    std::wstring folder(LongestPath, L'\0');
    const DWORD length = GetCurrentDirectoryW(LongestPath, folder.data());
    folder.resize(length < LongestPath ? length : 0);
    return folder;
}

// The folder moonline.exe is in, without a closing backslash; empty when
// Windows does not say.
std::wstring ProgramFolder()
{
    std::wstring program(LongestPath, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), LongestPath);
    if (length == 0 || length >= LongestPath) {
        return {};
    }
    program.resize(length);
    const std::size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
}

// A path from a root or a drive ("\\server\...", "C:..."), not to be put
// under the game's folder.
bool IsAnchored(const std::string& path)
{
    return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() >= 2 && path[1] == ':');
}

}  // namespace

const GameFolder& FindGameFolder()
{
    static const GameFolder found = [] {
        GameFolder folder;
        folder.path = Utf8FromWide(WorkingFolder());
        folder.hasData = IsFolder(L"data");
        if (folder.hasData) {
            return folder;
        }
        const std::wstring program = ProgramFolder();
        if (!program.empty() && IsFolder(program + L"\\data")) {
            folder.path = Utf8FromWide(program);
            folder.hasData = true;
            folder.besideProgram = true;
        }
        return folder;
    }();
    return found;
}

std::string MapGamePath(const char* gamePath)
{
    std::string path = gamePath != nullptr ? gamePath : "";
    const GameFolder& folder = FindGameFolder();
    if (folder.besideProgram && !path.empty() && !IsAnchored(path)) {
        path = folder.path + "\\" + path;
    }
    return path;
}
