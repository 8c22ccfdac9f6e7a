// A fresh, empty folder of the test's own under the system's temporary
// folder, removed with everything in it when it goes. Tests running side by
// side never share one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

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
