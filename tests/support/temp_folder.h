// A fresh, empty folder of the test's own under the system's temporary
// folder, removed with everything in it when it goes. Tests running side by
// side never share one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <cstring>
#include <io.h>
#endif

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!MakeUnique(pattern)) {
            throw std::runtime_error("cannot make a temporary folder like " + pattern);
        }
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    // Turns the trailing XXXXXX into a name no folder has yet, and makes it.
    static bool MakeUnique(std::string& pattern)
    {
#ifdef _WIN32
        std::error_code error;
        return _mktemp_s(pattern.data(), pattern.size() + 1) == 0 && std::filesystem::create_directory(pattern, error);
#else
        return mkdtemp(pattern.data()) != nullptr;
#endif
    }

    std::filesystem::path path_;
};

// Writes `bytes` as the file at `path`, with the folders it needs, and
// gives back its path.
inline std::string WriteBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

// The whole text of the file at `path` ("" when there is none).
inline std::string TextOf(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
