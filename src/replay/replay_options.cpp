/*
 * Sorts the command line in one pass: each argument either matches a row of the option table,
 * whose member pointer says which string of the options receives the file, or is moved down to
 * close the gaps. Only once everything is read are the options checked against each other.
 */
#include "replay_options.h"

#include <cstring>

#include "replay_save.h"

namespace {

struct OptionName {
    const char* name;
    std::string ReplayOptions::*file;
};

constexpr OptionName Options[] = {
    {"--record", &ReplayOptions::record},
    {"--replay", &ReplayOptions::replay},
    {"--check-replay", &ReplayOptions::check},
};

}  // namespace

bool TakeReplayOptions(int* argc, char** argv, ReplayOptions* options, std::string* why)
{
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        const OptionName* found = nullptr;
        const char* file = nullptr;
        for (const OptionName& option : Options) {
            const std::size_t length = std::strlen(option.name);
            // The byte after the name must end it or be '=', so "--records" stays for the window's
            // options.
            if (std::strncmp(arg, option.name, length) == 0 && (arg[length] == '\0' || arg[length] == '=')) {
                found = &option;
                if (arg[length] == '=') {
                    file = arg + length + 1;
                } else if (i + 1 < *argc) {
                    // The next argument is taken whatever it looks like: "--record --replay x"
                    // records to a file called "--replay" and keeps x.
                    file = argv[++i];
                }
            }
        }
        if (found == nullptr) {
            argv[kept++] = argv[i];
            continue;
        }
        if (file == nullptr || *file == '\0') {
            *why = std::string(found->name) + " needs a file";
            return false;
        }
        std::string& into = options->*found->file;
        // An earlier value is the only sign of a repeat, so the strings must be empty on entry.
        if (!into.empty()) {
            *why = std::string(found->name) + " given twice";
            return false;
        }
        into = file;
    }
    argv[kept] = nullptr;
    *argc = kept;
    if (!options->check.empty() && (!options->record.empty() || !options->replay.empty())) {
        *why = "--check-replay takes no other option";
        return false;
    }
    // The session saved over the replay it plays would lose that replay,
    // whatever name of the file each option gives.
    if (!options->record.empty() && !options->replay.empty() &&
        (options->record == options->replay || SameFile(options->record, options->replay))) {
        *why = "--record " + options->record + " is the replay played (--replay " + options->replay +
               "); a session never writes over the replay it plays";
        return false;
    }
    return true;
}
