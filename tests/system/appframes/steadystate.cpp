#include "system/appframes/steadystate.h"

#include "support/counting/allocations.h"
#include "support/counting/sentmessages.h"

#include <ostream>

namespace {

/// Enough calls to pass any cache that is filled at the first few.
constexpr int k_nWarmUpCalls = 4;
constexpr int k_nCountedCalls = 50;

/// A command batch of the gpu layer is a command pool, a fence and a pool of timestamps.
constexpr uint64_t k_unObjectsInBatch = 3;
constexpr int k_nMostRounds = 8;

} // namespace

std::vector<std::string> FindAllocatingReads(std::span<const Read_t> reads) {
    std::vector<std::string> allocating;
    allocating.reserve(reads.size());
    for (const Read_t& read : reads) {
        for (int nCall = 0; nCall < k_nWarmUpCalls; ++nCall)
            read.read();
        // A table that another process grows meanwhile is mapped once more; what a read itself
        // allocates shows in every round.
        size_t unBlocks = 0;
        for (int nRound = 0; nRound < k_nMostRounds && (nRound == 0 || unBlocks); ++nRound) {
            const size_t unBefore = support::GetThreadAllocations();
            for (int nCall = 0; nCall < k_nCountedCalls; ++nCall)
                read.read();
            unBlocks = support::GetThreadAllocations() - unBefore;
        }
        if (unBlocks) {
            allocating.push_back(std::string(read.pchName) + ": " + std::to_string(unBlocks) +
                                 " blocks in " + std::to_string(k_nCountedCalls) + " calls");
        }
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
