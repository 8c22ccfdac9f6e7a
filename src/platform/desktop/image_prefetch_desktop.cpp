// The images decoded ahead on a thread of their own (Linux and Windows).
// The thread lists the folder, then reads and decodes its PNG files in
// name order; each load waits only for its own file. A file is known by
// its size and last change: one that differs when the game loads it was
// changed since and is decoded again.
#include "image_prefetch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Enough for the game's nine images many times over; anything beyond is
// simply decoded when it is loaded.
constexpr std::size_t MaxFiles = 32;
constexpr std::uintmax_t MaxFileBytes = 4u * 1024 * 1024;
constexpr std::uintmax_t MaxTotalFileBytes = 16u * 1024 * 1024;

struct FileStamp {
    std::uintmax_t size = 0;
    fs::file_time_type changed{};
    bool known = false;

    bool operator==(const FileStamp& other) const
    {
        return known && other.known && size == other.size && changed == other.changed;
    }
};

FileStamp StampOf(const std::string& file)
{
    std::error_code error;
    FileStamp stamp;
    stamp.size = fs::file_size(fs::path(file), error);
    if (error) {
        return {};
    }
    stamp.changed = fs::last_write_time(fs::path(file), error);
    stamp.known = !error;
    return stamp;
}

struct Entry {
    std::string file;
    FileStamp stamp;
    bool done = false;
    bool taken = false;
    ImageAhead ahead;
};

// Shared by the thread and the loads; the thread keeps it alive for as
// long as it runs, even in a process that ends without joining it.
struct Prefetch {
    std::mutex mutex;
    std::condition_variable changed;
    bool listed = false;
    // Set only by EndImagePrefetch: no load waits for an entry after it.
    bool stop = false;
    std::vector<Entry> entries;
};

std::shared_ptr<Prefetch> current;
// Joined by EndImagePrefetch; never destroyed unjoined, so that a process
// that ends without it (exit() from anywhere) ends as it would have.
std::thread* worker = nullptr;

// The folder's PNG files that are worth decoding ahead, by name.
std::vector<std::string> ListImages(const std::string& folder)
{
    std::vector<std::pair<std::string, std::uintmax_t>> found;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        const std::string name = it->path().filename().string();
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0 ||
            !it->is_regular_file(entryError) || entryError) {
            continue;
        }
        const std::uintmax_t size = it->file_size(entryError);
        if (!entryError && size <= MaxFileBytes) {
            found.emplace_back(folder + name, size);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    std::uintmax_t total = 0;
    for (const auto& [file, size] : found) {
        if (files.size() == MaxFiles || total + size > MaxTotalFileBytes) {
            break;
        }
        total += size;
        files.push_back(file);
    }
    return files;
}

void Run(const std::shared_ptr<Prefetch>& prefetch, const std::string& folder)
{
    const std::vector<std::string> files = ListImages(folder);
    {
        std::lock_guard<std::mutex> lock(prefetch->mutex);
        for (const std::string& file : files) {
            prefetch->entries.emplace_back();
            prefetch->entries.back().file = file;
        }
        prefetch->listed = true;
    }
    prefetch->changed.notify_all();
    for (std::size_t i = 0; i < files.size(); ++i) {
        {
            std::lock_guard<std::mutex> lock(prefetch->mutex);
            if (prefetch->stop) {
                break;
            }
        }
        // Stamped before it is read: a change while it is read shows later.
        const FileStamp stamp = StampOf(files[i]);
        ImageAhead ahead;
        ahead.decoded = DecodePngFile(files[i].c_str(), ahead.image, ahead.reason);
        ahead.prepared = ahead.decoded && PrepareImage(ahead.image, 0, 0, ahead.image.width,
                                                       ahead.image.height, ahead.drawable);
        {
            std::lock_guard<std::mutex> lock(prefetch->mutex);
            Entry& entry = prefetch->entries[i];
            entry.stamp = stamp;
            entry.ahead = std::move(ahead);
            entry.done = true;
        }
        prefetch->changed.notify_all();
    }
}

}  // namespace

void StartImagePrefetch(const std::string& folder)
{
    EndImagePrefetch();
    auto prefetch = std::make_shared<Prefetch>();
    try {
        worker = new std::thread(Run, prefetch, folder);
    } catch (const std::exception&) {
        return;  // no thread: every load decodes its own file
    }
    current = std::move(prefetch);
}

bool TakePrefetchedImage(const std::string& file, ImageAhead& ahead)
{
    if (!current) {
        return false;
    }
    Prefetch& prefetch = *current;
    std::unique_lock<std::mutex> lock(prefetch.mutex);
    prefetch.changed.wait(lock, [&] { return prefetch.listed; });
    const auto entry = std::find_if(prefetch.entries.begin(), prefetch.entries.end(),
                                    [&](const Entry& e) { return e.file == file; });
    if (entry == prefetch.entries.end() || entry->taken) {
        return false;
    }
    prefetch.changed.wait(lock, [&] { return entry->done; });
    entry->taken = true;
    ImageAhead taken = std::move(entry->ahead);
    lock.unlock();
    if (!(entry->stamp == StampOf(file))) {
        return false;
    }
    ahead = std::move(taken);
    return true;
}

void EndImagePrefetch()
{
    if (!current) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(current->mutex);
        current->stop = true;
    }
    // What is being decoded now is finished and let go; nothing newer is
    // started. Joined here, the thread never outlives the platform.
    worker->join();
    delete worker;
    worker = nullptr;
    current.reset();
}
