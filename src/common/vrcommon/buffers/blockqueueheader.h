#pragma once

#include "tandril/blockqueue.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

/// What the processes of one block queue share besides the blocks. A leaf block.
///
/// A block is free without references. Its writer holds one, which passes to the queue while the
/// block is the newest, and each reader that has acquired it holds another.
struct BlockQueueHeader_t {
    static constexpr uint32_t k_unMaxBlocks = 128;
    static constexpr uint32_t k_unMaxReaders = 8;
    static constexpr uint32_t k_unNoBlock = k_unMaxBlocks;

    struct Reader_t {
        uint32_t unProcessId;
        uint32_t unReaderId;
    };

    struct Block_t {
        uint32_t unReferences;
        uint32_t unSequence; ///< 0 unless the block holds a finished write.
    };

    vr::PropertyContainerHandle_t ulQueue; ///< Invalid while the queue does not exist.
    uint32_t unBlockHeaderSize;
    uint32_t unBlockDataSize;
    uint32_t unBlockCount;
    uint32_t unNewestBlock;
    uint32_t unNewestSequence;
    uint32_t unReaderGeneration; ///< Grows as readers come and go; also the next reader's id.
    uint32_t unFlags;
    std::array<Reader_t, k_unMaxReaders> readers;
    uint32_t unReaderCount;
    std::array<Block_t, k_unMaxBlocks> vecBlocks;
    uint32_t unBlocksInUse;

    std::span<Reader_t> Readers() {
        return std::span(readers).first(std::min(unReaderCount, k_unMaxReaders));
    }

    template <class Predicate>
    void RemoveReadersIf(Predicate shouldRemove) {
        const std::span<Reader_t> kept = Readers();
        const auto end = std::remove_if(kept.begin(), kept.end(), shouldRemove);
        const size_t unRemoved = static_cast<size_t>(kept.end() - end);
        unReaderCount = static_cast<uint32_t>(kept.size() - unRemoved);
        if (unRemoved > 0)
            ++unReaderGeneration;
    }

    /// How many writes came after this one. It stays right when sequence numbers wrap.
    uint32_t AgeOf(uint32_t unSequence) const {
        return unSequence == 0 ? UINT32_MAX : unNewestSequence - unSequence;
    }

    /// The oldest of the first unCount blocks that the predicate accepts.
    template <class Predicate>
    std::optional<uint32_t> FindOldest(uint32_t unCount, Predicate accept) const {
        std::optional<uint32_t> unOldest;
        for (uint32_t i = 0; i < unCount; ++i) {
            if (accept(vecBlocks[i]) && (!unOldest || AgeOf(vecBlocks[i].unSequence) >
                                                          AgeOf(vecBlocks[*unOldest].unSequence))) {
                unOldest = i;
            }
        }
        return unOldest;
    }
};
static_assert(sizeof(BlockQueueHeader_t) == 1136);
static_assert(offsetof(BlockQueueHeader_t, vecBlocks) == 104);
