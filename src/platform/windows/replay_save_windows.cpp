// A replay's path is UTF-8, as the player gave it: every call here takes
// its wide name.
#include <windows.h>

#include "replay_save.h"
#include "system_message.h"
#include "wide_text.h"

namespace {

// Names left by other copies of the game that had this one's process id.
constexpr unsigned MostTempAttempts = 100;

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

// The folder path is in, with its separator ("" for the current one).
std::string FolderOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// A new file beside path (CREATE_NEW: never an existing one); its name in
// *temp. Its name is short, whatever the replay's own: every name the folder
// takes can be recorded.
HANDLE OpenBeside(const std::string& path, std::string* temp)
{
    static unsigned made = 0;
    const std::string prefix = FolderOf(path) + "rpl-" + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned attempt = 0; attempt < MostTempAttempts; ++attempt) {
        *temp = prefix + std::to_string(made++) + ".tmp";
        const HANDLE file = CreateFileW(WideFromUtf8(*temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// The volume and the file's index on it: one file by any of its names.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* identity)
{
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool read = GetFileInformationByHandle(file, identity) != 0;
    CloseHandle(file);
    return read;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return FileIdentity(a, &first) && FileIdentity(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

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
