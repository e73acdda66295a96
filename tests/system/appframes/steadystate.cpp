#include "system/appframes/steadystate.h"

#include "support/counting/allocations.h"
#include "support/counting/sentmessages.h"

#include <latch>
#include <ostream>
#include <thread>
#include <utility>

namespace {

/// Enough calls to pass any cache that is filled at the first few.
constexpr int k_nWarmUpCalls = 4;
constexpr int k_nCountedCalls = 50;

/// A command batch of the gpu layer is a command pool, a fence and a pool of timestamps.
constexpr uint64_t k_unObjectsInBatch = 3;
constexpr int k_nMostRounds = 8;

} // namespace

namespace {

/// The blocks that the calling thread allocated in one round of warm calls.
size_t CountRound(const Read_t& read) {
    const size_t unBefore = support::GetThreadAllocations();
    for (int nCall = 0; nCall < k_nCountedCalls; ++nCall)
        read.read();
    return support::GetThreadAllocations() - unBefore;
}

/// The blocks of one round on the calling thread and one on a second thread, counted at once, so
/// that each meets the other's locks taken: a lock that allocates while it finds the mutex busy
/// shows. Each thread warms up first, as a thread's first calls fill caches of its own.
std::pair<size_t, size_t> CountRoundOnTwoThreads(const Read_t& read) {
    std::latch warm(2);
    size_t unSecondBlocks = 0;
    std::jthread second([&] {
        for (int nCall = 0; nCall < k_nWarmUpCalls; ++nCall)
            read.read();
        warm.arrive_and_wait();
        unSecondBlocks = CountRound(read);
    });
    for (int nCall = 0; nCall < k_nWarmUpCalls; ++nCall)
        read.read();
    warm.arrive_and_wait();
    const size_t unFirstBlocks = CountRound(read);
    second.join();
    return {unFirstBlocks, unSecondBlocks};
}

} // namespace

std::vector<std::string> FindAllocatingReads(std::span<const Read_t> reads) {
    std::vector<std::string> allocating;
    allocating.reserve(reads.size());
    for (const Read_t& read : reads) {
        // A table that another process grows meanwhile is mapped once more; what a read itself
        // allocates shows in every round.
        std::pair<size_t, size_t> blocks;
        for (int nRound = 0;
             nRound < k_nMostRounds && (nRound == 0 || blocks.first || blocks.second); ++nRound)
            blocks = CountRoundOnTwoThreads(read);
        const auto Report = [&](size_t unBlocks, const char* pchThread) {
            if (unBlocks) {
                allocating.push_back(std::string(read.pchName) + ": " + std::to_string(unBlocks) +
                                     " blocks in " + std::to_string(k_nCountedCalls) +
                                     " calls on the " + pchThread + " thread");
            }
        };
        Report(blocks.first, "first");
        Report(blocks.second, "second");
    }
    return allocating;
}

CFrameCosts::Costs_t CFrameCosts::Take() {
    const Costs_t now{support::GetSentMessages(), gpu::GetObjectsMadeInProcess()};
    const Costs_t spent{now.unSentMessages - m_before.unSentMessages,
                        {now.made.ulObjects - m_before.made.ulObjects,
                         now.made.ulAllocations - m_before.made.ulAllocations,
                         now.made.ulPipelines - m_before.made.ulPipelines,
                         now.made.ulRenderPasses - m_before.made.ulRenderPasses}};
    m_before = now;
    return spent;
}

CFrameCosts::Costs_t CFrameCosts::TakeSteadyRound(const std::function<void()>& runFrame,
                                                  int nFrames) {
    Costs_t spent;
    for (int nRound = 0; nRound < k_nMostRounds; ++nRound) {
        for (int nFrame = 0; nFrame < nFrames; ++nFrame)
            runFrame();
        spent = Take();
        const Costs_t batchesOnly{.made = {.ulObjects = spent.made.ulObjects}};
        if (spent != batchesOnly || spent.made.ulObjects % k_unObjectsInBatch != 0)
            break;
    }
    return spent;
}

std::ostream& operator<<(std::ostream& stream, const CFrameCosts::Costs_t& costs) {
    return stream << costs.unSentMessages << " messages, " << costs.made.ulObjects << " objects, "
                  << costs.made.ulAllocations << " allocations, " << costs.made.ulPipelines
                  << " pipelines, " << costs.made.ulRenderPasses << " render passes";
}
