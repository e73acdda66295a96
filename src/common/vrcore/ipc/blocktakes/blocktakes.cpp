#include "vrcore/ipc/blocktakes/blocktakes.h"

#include <array>
#include <mutex>

namespace IPC {

namespace {

/// Made on first use and never torn down, so that a thread that takes a block while the process
/// exits still finds its entry whole. Nothing is allocated: a copy of this code that is unloaded
/// leaves nothing behind.
template <class T>
union Lasting_t {
    Lasting_t() : value() {}
    ~Lasting_t() {}
    T value;
};

} // namespace

/// Fixed in size, so that it allocates nothing.
SharedBlockTakes_t& FindSharedBlockTakes(std::string_view sName) {
    struct Entry_t {
        std::array<char, 64> rchName;
        SharedBlockTakes_t takes;
    };
    static Lasting_t<std::array<Entry_t, 64>> s_table;
    static Lasting_t<SharedBlockTakes_t> s_others;
    static Lasting_t<std::mutex> s_mutex;
    auto& s_entries = s_table.value;
    if (sName.empty() || sName.size() >= s_entries[0].rchName.size())
        return s_others.value;
    const std::scoped_lock lock(s_mutex.value);
    for (Entry_t& entry : s_entries) {
        const std::string_view svName(entry.rchName.data());
        if (svName.empty())
            sName.copy(entry.rchName.data(), sName.size());
        if (svName.empty() || svName == sName)
            return entry.takes;
    }
    return s_others.value;
}

} // namespace IPC
