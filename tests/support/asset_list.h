// The build's asset list (cmake/assets.txt), as the tests read it: the
// file name that starts each line that is neither blank nor a comment.
#pragma once

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> ListedAssetFiles(const std::string& listPath)
{
    std::ifstream in(listPath);
    std::vector<std::string> files;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line[start] != '#') {
            files.push_back(line.substr(start, line.find_first_of(" \t", start) - start));
        }
    }
    return files;
}
