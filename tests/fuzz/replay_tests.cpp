// Feeds a fuzz target's own inputs through it outside the fuzzer: every
// file of its seed corpus and every input that once broke it (the folders
// MOONLINE_FUZZ_CORPUS and MOONLINE_FUZZ_REGRESSIONS name), and for the image
// loader the PngSuite files under a few fixed control blocks. A broken input
// aborts inside the target with the reason; the name printed last is the
// file that did it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
#ifdef MOONLINE_FUZZ_INITIALIZE
// The target's set-up, run once before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
#endif

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension = "")
{
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() &&
                (extension.empty() || entry.path().extension() == extension)) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void Feed(const fs::path& name, const std::vector<std::uint8_t>& input)
{
    std::printf("%s\n", name.filename().c_str());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

TEST(FuzzReplay, SeedCorpusAndRegressionsPass)
{
#ifdef MOONLINE_FUZZ_INITIALIZE
    LLVMFuzzerInitialize(nullptr, nullptr);
#endif
    const fs::path fuzz = MOONLINE_FUZZ_DIR;
    const std::vector<fs::path> corpus = FilesIn(fuzz / MOONLINE_FUZZ_CORPUS);
    ASSERT_FALSE(corpus.empty()) << "no seed corpus in " << fuzz / MOONLINE_FUZZ_CORPUS;
    for (const fs::path& file : corpus) {
        Feed(file, ReadAll(file));
    }
    for (const fs::path& file : FilesIn(fuzz / MOONLINE_FUZZ_REGRESSIONS)) {
        if (file.extension() != ".md") {
            Feed(file, ReadAll(file));
        }
    }
}

#ifdef MOONLINE_REPLAY_PNGSUITE
// Each PngSuite file, valid or corrupt, behind control blocks that between
// them take every path: as stored and with CRCs rewritten, from a clear and
// from a fill, digit-strip tiles and tiles that do not fit, positions inside
// and across every edge, the image store with and without a release.
TEST(FuzzReplay, PngSuitePasses)
{
    const fs::path folder = fs::path(MOONLINE_SHARED_DIR) / "pngsuite";
    const std::vector<fs::path> files = FilesIn(folder, ".png");
    if (files.empty()) {
        GTEST_SKIP() << "no PngSuite at " << folder;
    }
    const std::vector<std::vector<std::uint8_t>> controls = {
        {0x00, 5, 10, 0x09, 9, 0x55, 40, 90, 137, 131, 131, 131, 150, 150, 6, 6},
        {0xF5, 7, 7, 0x33, 15, 0xF0, 200, 10, 2, 2, 1, 255, 160, 135, 250, 20},
        {0x79, 0, 0, 0xFF, 255, 0xAA, 0, 0, 0, 5, 110, 150, 129, 133, 2, 3},
    };
    for (const fs::path& file : files) {
        const std::vector<std::uint8_t> png = ReadAll(file);
        for (const std::vector<std::uint8_t>& control : controls) {
            std::vector<std::uint8_t> input = control;
            input.insert(input.end(), png.begin(), png.end());
            Feed(file, input);
        }
    }
}

#endif

}  // namespace
