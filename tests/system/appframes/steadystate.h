#pragma once

#include "gpu/device.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

/// A read that an application makes in every frame, under the name of the call. It may run on
/// two threads at once, so it writes what it reads into storage of the calling thread's own.
struct Read_t {
    const char* pchName;
    std::function<void()> read;
};

/// The reads that allocated once they were warm, in each of a few rounds of calls made on the
/// calling thread and on a second thread at once, with the number of blocks of the last round and
/// the thread. Empty when none did.
std::vector<std::string> FindAllocatingReads(std::span<const Read_t> reads);

/// What the application's frames sent through pipes and made in the gpu layer, from the first
/// to the last call of Take.
class CFrameCosts {
public:
    struct Costs_t {
        size_t unSentMessages = 0;
        gpu::MadeObjects_t made;
        bool operator==(const Costs_t&) const = default;
    };

    CFrameCosts() { Take(); }
    Costs_t Take();

    /// Runs rounds of frames and gives the costs of the first round that made nothing but new
    /// command batches of the gpu layer, or of the last of a few rounds. A batch is made while
    /// every other one is still in flight, so their number follows how far the GPU lags behind,
    /// which a loaded machine raises; it is bounded, so a real cost of each frame shows in every
    /// round.
    Costs_t TakeSteadyRound(const std::function<void()>& runFrame, int nFrames);

private:
    Costs_t m_before;
};

/// Prints "3 messages, 2 objects, 0 allocations, 1 pipeline, 0 render passes".
std::ostream& operator<<(std::ostream& stream, const CFrameCosts::Costs_t& costs);
