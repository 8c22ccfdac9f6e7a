// A replay's path is UTF-8, as the player gave it: every call here takes
// its wide name.
#include <windows.h>

#include "replay_save.h"
#include "system_message.h"
#include "wide_text.h"

namespace {

bool Fail(std::string* why, const std::string& what, DWORD error)
{
    *why = what + ": " + SystemMessage(error);
    return false;
}

// A symbolic link, a junction or any other reparse point.
bool IsLink(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A new file beside path (CREATE_NEW: never an existing one); its name in *temp.
HANDLE OpenBeside(const std::string& path, std::string* temp)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        *temp = path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt) + ".tmp";
        const HANDLE file = CreateFileW(WideFromUtf8(*temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool ReplayPathUsable(const std::string& path, std::string* why)
{
    if (IsLink(path)) {
        *why = "a link is in its place; a replay is never written through one";
        return false;
    }
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *why = "a folder";
        return false;
    }
    std::string temp;
    const HANDLE file = OpenBeside(path, &temp);
    if (file == INVALID_HANDLE_VALUE) {
        return Fail(why, "no new file can be made beside it", GetLastError());
    }
    CloseHandle(file);
    DeleteFileW(WideFromUtf8(temp).c_str());
    return true;
}

bool SaveReplayFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* why)
{
    if (IsLink(path)) {
        *why = "a link is in its place; a replay is never written through one";
        return false;
    }
    std::string temp;
    const HANDLE file = OpenBeside(path, &temp);
    if (file == INVALID_HANDLE_VALUE) {
        return Fail(why, "no new file can be made beside it", GetLastError());
    }
    DWORD wrote = 0;
    const bool wroteAll = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) != 0;
    DWORD error = wroteAll ? ERROR_DISK_FULL : GetLastError();
    bool written = wroteAll && wrote == bytes.size();
    if (written && FlushFileBuffers(file) == 0) {
        written = false;
        error = GetLastError();
    }
    CloseHandle(file);
    if (written && MoveFileExW(WideFromUtf8(temp).c_str(), WideFromUtf8(path).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        written = false;
        error = GetLastError();
    }
    if (!written) {
        DeleteFileW(WideFromUtf8(temp).c_str());
        return Fail(why, "not written", error);
    }
    return true;
}
