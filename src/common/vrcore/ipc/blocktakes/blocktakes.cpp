#include "vrcore/ipc/blocktakes/blocktakes.h"

#include <array>
#include <mutex>

namespace IPC {

/// Fixed in size, and never torn down: a thread that takes a block while the process exits still
/// finds its entry whole.
SharedBlockTakes_t& FindSharedBlockTakes(std::string_view sName) {
    struct Entry_t {
        std::array<char, 64> rchName;
        SharedBlockTakes_t takes;
    };
    static auto& s_entries = *new std::array<Entry_t, 64>();
    static auto& s_others = *new SharedBlockTakes_t();
    static auto& s_mutex = *new std::mutex();
    if (sName.empty() || sName.size() >= s_entries[0].rchName.size())
        return s_others;
    const std::scoped_lock lock(s_mutex);
    for (Entry_t& entry : s_entries) {
        const std::string_view svName(entry.rchName.data());
        if (svName.empty())
            sName.copy(entry.rchName.data(), sName.size());
        if (svName.empty() || svName == sName)
            return entry.takes;
    }
    return s_others;
}

} // namespace IPC
