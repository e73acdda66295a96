#include "vrcore/ipc/blocktakes/blocktakes.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>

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

/// The blocks that this thread holds, innermost last. A thread holds few at once: one past the
/// end goes unnoted, and its waiters count the holder's waits against their time-outs, as they
/// would without this.
struct HeldTakes_t {
    std::array<SharedBlockTakes_t*, 16> entries;
    size_t unCount = 0;

    std::span<SharedBlockTakes_t*> Noted() { return std::span(entries).first(unCount); }
};

thread_local HeldTakes_t t_held;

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

bool TakeBlockThreads(SharedBlockTakes_t& takes, std::chrono::milliseconds timeout) {
    if (!takes.threads.TryLockFor(timeout))
        return false;
    if (t_held.unCount < t_held.entries.size())
        t_held.entries[t_held.unCount++] = &takes;
    return true;
}

/// Holds may end out of order: the last note of the block goes.
void LetBlockThreadsGo(SharedBlockTakes_t& takes) {
    const std::span noted = t_held.Noted();
    if (const auto it = std::ranges::find(noted.rbegin(), noted.rend(), &takes);
        it != noted.rend()) {
        std::shift_left(std::prev(it.base()), noted.end(), 1);
        --t_held.unCount;
    }
    takes.threads.Unlock();
}

CHolderWaits::CHolderWaits() {
    for (SharedBlockTakes_t* pTakes : t_held.Noted())
        pTakes->threads.BeginHolderWait();
}

CHolderWaits::~CHolderWaits() {
    for (SharedBlockTakes_t* pTakes : t_held.Noted())
        pTakes->threads.EndHolderWait();
}

} // namespace IPC
