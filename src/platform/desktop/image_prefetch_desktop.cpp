// The images decoded ahead on a thread of their own (Linux and Windows).
// The thread goes through the game's names in the game's load order; a
// load waits only for its own file, and only while that file is being
// decoded. The file's bytes as they were read are kept beside its image:
// a load takes the image only when the file holds the same bytes now, so a
// file rewritten at the same size, with its time set back, replaced or
// deleted is read as it is.
#include "image_prefetch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "whole_file.h"

namespace {

// The game's files are a few hundred kilobytes in all; a larger file is
// passed over before it is read.
constexpr std::size_t MaxFileBytesAhead = std::size_t{4} * 1024 * 1024;

enum class Stage {
    Waiting,  // not started
    Working,  // being read and decoded by the thread
    Done,     // decoded ahead, or passed over
    Settled,  // asked for by a load: nothing more to do with it
};

struct Entry {
    std::string file;  // set before the thread starts, then only read
    Stage stage = Stage::Waiting;
    bool ahead = false;  // when Done: decoded ahead, not passed over
    std::size_t decodedBytes = 0;
    std::vector<unsigned char> bytes;
    ImageAhead image;
};

// Shared by the thread and the loads; the thread keeps it alive for as
// long as it runs, even in a process that ends without joining it.
struct Prefetch {
    std::mutex mutex;
    std::condition_variable changed;
    // Set only by EndImagePrefetch: nothing is started after it.
    bool stop = false;
    bool finished = false;  // the thread went through every entry
    std::size_t settled = 0;
    std::vector<Entry> entries;
};

struct PrefetchState {
    std::shared_ptr<Prefetch> current;
    // Joined by EndImagePrefetch; never destroyed unjoined, so that a
    // process that ends without it (exit() from anywhere) ends as it would
    // have.
    std::thread* worker = nullptr;
};

PrefetchState prefetchState;

// The pixels' size once decoded, from the PNG's header (its first chunk),
// or 0 when the bytes do not start as a PNG does; a side beyond what the
// decoder takes counts as more than any bound.
std::uint64_t DecodedSizeOf(const std::vector<unsigned char>& bytes)
{
    static const unsigned char Start[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                            0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (bytes.size() < 24 || !std::equal(Start, Start + 16, bytes.begin())) {
        return 0;
    }
    const auto word = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    };
    const std::uint32_t width = word(16);
    const std::uint32_t height = word(20);
    if (width > std::uint32_t{MaxImageSide} || height > std::uint32_t{MaxImageSide}) {
        return UINT64_MAX;
    }
    return std::uint64_t{width} * height * 4;
}

// Reads and decodes one file, if it fits what is left of `budget`.
void DecodeAhead(Entry& result, const std::string& file, std::size_t& budget)
{
    if (ReadWholeFile(file.c_str(), MaxFileBytesAhead, &result.bytes).outcome != WholeFile::Read) {
        return;
    }
    const std::uint64_t size = DecodedSizeOf(result.bytes);
    if (size == 0 || size > budget) {
        result.bytes.clear();
        return;
    }
    ImageAhead& ahead = result.image;
    ahead.decoded = DecodePngMemory(result.bytes.data(), result.bytes.size(), ahead.image, ahead.reason);
    ahead.prepared = ahead.decoded && PrepareImage(ahead.image, 0, 0, ahead.image.width,
                                                   ahead.image.height, ahead.drawable);
    budget -= static_cast<std::size_t>(size);
    result.decodedBytes = static_cast<std::size_t>(size);
    result.ahead = true;
}

void Run(const std::shared_ptr<Prefetch>& prefetch)
{
    std::size_t budget = MaxBytesDecodedAhead;
    for (Entry& entry : prefetch->entries) {
        {
            std::lock_guard<std::mutex> lock(prefetch->mutex);
            if (prefetch->stop) {
                break;
            }
            if (entry.stage != Stage::Waiting) {
                continue;  // a load came first and reads it itself
            }
            entry.stage = Stage::Working;
        }
        Entry result;
        try {
            DecodeAhead(result, entry.file, budget);
        } catch (const std::bad_alloc&) {
            result = Entry{};  // no room: the load decodes it
        }
        {
            std::lock_guard<std::mutex> lock(prefetch->mutex);
            entry.ahead = result.ahead;
            entry.decodedBytes = result.decodedBytes;
            entry.bytes = std::move(result.bytes);
            entry.image = std::move(result.image);
            entry.stage = Stage::Done;
        }
        prefetch->changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(prefetch->mutex);
        prefetch->finished = true;
    }
    prefetch->changed.notify_all();
}

}  // namespace

void StartImagePrefetch(const std::string& folder, const std::vector<std::string>& names)
{
    EndImagePrefetch();
    try {
        auto prefetch = std::make_shared<Prefetch>();
        prefetch->entries.resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            prefetch->entries[i].file = folder + names[i];
        }
        prefetchState.worker = new std::thread(Run, prefetch);
        prefetchState.current = std::move(prefetch);
    } catch (const std::exception&) {
        // No thread, or no room for the list: every load decodes its own file.
    }
}

bool TakePrefetchedImage(const std::string& file, ImageAhead& ahead)
{
    if (!prefetchState.current) {
        return false;
    }
    Prefetch& prefetch = *prefetchState.current;
    std::unique_lock<std::mutex> lock(prefetch.mutex);
    const auto entry = std::find_if(prefetch.entries.begin(), prefetch.entries.end(),
                                    [&](const Entry& e) { return e.file == file; });
    if (entry == prefetch.entries.end() || entry->stage == Stage::Settled) {
        return false;
    }
    prefetch.changed.wait(lock, [&] { return entry->stage != Stage::Working; });
    const bool wasAhead = entry->stage == Stage::Done && entry->ahead;
    entry->stage = Stage::Settled;
    const std::vector<unsigned char> bytes = std::move(entry->bytes);
    ImageAhead taken = std::move(entry->image);
    const bool everyNameAskedFor = ++prefetch.settled == prefetch.entries.size();
    lock.unlock();
    if (everyNameAskedFor) {
        // Nothing is left to decode or to take: the thread is let go here,
        // in the game's last load, and no drawing call ever waits for it.
        EndImagePrefetch();
    }
    if (!wasAhead) {
        return false;
    }
    std::vector<unsigned char> now;
    if (ReadWholeFile(file.c_str(), MaxFileBytesAhead, &now).outcome != WholeFile::Read || now != bytes) {
        return false;
    }
    ahead = std::move(taken);
    return true;
}

std::size_t WaitForImagePrefetch()
{
    if (!prefetchState.current) {
        return 0;
    }
    Prefetch& prefetch = *prefetchState.current;
    std::unique_lock<std::mutex> lock(prefetch.mutex);
    prefetch.changed.wait(lock, [&] { return prefetch.finished; });
    std::size_t held = 0;
    for (const Entry& entry : prefetch.entries) {
        held += entry.stage == Stage::Done ? entry.decodedBytes : 0;
    }
    return held;
}

void EndImagePrefetch()
{
    if (!prefetchState.current) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(prefetchState.current->mutex);
        prefetchState.current->stop = true;
    }
    // What is being decoded now is finished and let go; nothing newer is
    // started. Joined here, the thread never outlives the platform.
    prefetchState.worker->join();
    delete prefetchState.worker;
    prefetchState.worker = nullptr;
    prefetchState.current.reset();
}
