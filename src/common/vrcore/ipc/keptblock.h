#pragma once

#include "os/clock.h"
#include "vrcore/log.h"
#include "vrcore/logflood.h"

#include <concepts>
#include <memory>

/// What one process publishes in a shared block, as it last saw it, so that it can write that
/// again once another process has cut the block short and it was made anew as zero.
///
/// Fields_t says which fields are this process's, and how to tell a block that still holds them:
///
///     struct Fields_t {
///         static bool IsWhole(const Block& block);        // its mark is there
///         static bool IsZero(const Block& block);         // its mark reads as a cut leaves it
///         static void Copy(Block& to, const Block& from); // this process's fields
///         static void Restored(Block& block);              // after they were written again
///     };
///
/// Keep() runs under the block's lock, at each of the owner's turns, with the block's change count
/// (see CVRIPCSharedState::GetChangeCount). A cut that falls into a copy leaves the copy kept
/// before it, since the mark must be there after the copy as before. The fields are written again
/// only once the count has moved since the block was last seen whole, when it is whole again and
/// mapped as the file: written while pages stand in for the lost ones, they would go with those
/// pages, and the mark, on a page that survived, would make the block look whole.
template <class Block, class Fields>
requires requires(Block& block, const Block& from) {
    { Fields::IsWhole(from) } -> std::convertible_to<bool>;
    { Fields::IsZero(from) } -> std::convertible_to<bool>;
    Fields::Copy(block, from);
    Fields::Restored(block);
}
class CKeptBlock {
public:
    /// True when the block had been made anew and was written again.
    bool Keep(Block& block, unsigned unChangeCount) {
        if (!Fields::IsWhole(block)) {
            if (!m_bKept || unChangeCount == m_unWholeAt)
                return false;
            Fields::Copy(block, *m_pKept);
            Fields::Restored(block);
            m_unWholeAt = unChangeCount;
            return true;
        }
        m_unWholeAt = unChangeCount;
        Fields::Copy(*m_pCopy, block);
        if (Fields::IsWhole(block)) {
            m_pKept.swap(m_pCopy);
            m_bKept = true;
            Settle();
        }
        return false;
    }

    /// What an owner's turn found of the block.
    enum class ETurn {
        Kept,      ///< Whole, or written again in a storm that was found before.
        Remade,    ///< Made anew after a cut, and written again.
        StormFound ///< Written over in place, with no cut, and written again.
    };

    /// At each of the owner's turns, under the block's lock, in place of Keep: also writes the
    /// block again where another process writes over it in place, as it stood a while before, at
    /// most once in unQuietTurns while such a storm goes on, whose writes would meet the owner's at
    /// every turn. Not again once the storm is over: by then the block's clients have gone on from
    /// what it holds, and a copy from before the storm would take them back. The copies kept during
    /// a storm and just before it are never written back. Turns that come slowly, as when the
    /// machine or the storm itself holds the owner up, end the quiet after quietAtMost all the
    /// same: the block's clients would otherwise wait that many slow turns for it.
    ETurn Tend(Block& block, unsigned unChangeCount, unsigned unQuietTurns,
               os::Duration quietAtMost = os::k_forever) {
        ETurn eTurn = ETurn::Kept;
        if (Keep(block, unChangeCount)) {
            eTurn = ETurn::Remade;
        } else if (m_bKept && m_unWholeAt == unChangeCount && !Fields::IsWhole(block) &&
                   !Fields::IsZero(block)) {
            // No cut explains the missing mark: a cut block reads as zero, also before it is
            // made anew, and is left to Keep.
            m_unTurnsSinceSettled = 0;
            m_bCandidate = false;
            if (m_unRewriteTurns == 0 || os::CDeadline::AtTicks(m_nQuietEndTicks).HasPassed()) {
                WriteBack(block);
                m_unRewriteTurns = unQuietTurns;
                m_nQuietEndTicks = os::CDeadline(quietAtMost).Ticks();
                eTurn = ETurn::StormFound;
            }
        }
        if (m_unRewriteTurns != 0)
            --m_unRewriteTurns;
        return eTurn;
    }

    /// Tend, which logs what it did to the block that pchWhat names: a storm of writes may come at
    /// every turn, and logs through the flood.
    void TendAndLog(Block& block, unsigned unChangeCount, unsigned unQuietTurns,
                    os::Duration quietAtMost, const char* pchWhat, CLogFlood& storms) {
        switch (Tend(block, unChangeCount, unQuietTurns, quietAtMost)) {
        case ETurn::Kept:
            break;
        case ETurn::Remade:
            LogInfo("Wrote %s again, as another process made it anew\n", pchWhat);
            break;
        case ETurn::StormFound:
            storms.Log(LogLevel_Warning,
                       "Another process writes over %s; writing it again as it stood before",
                       pchWhat);
            break;
        }
    }

private:
    /// How many turns a kept copy waits before it may be written back after a storm: one kept at
    /// a storm's start would hold what it wrote.
    static constexpr unsigned k_unSettleTurns = 8;

    /// The settled copy; before there is one, the newest, which is better than what a storm left.
    /// It is the newest from now on, for a cut that comes before the next turn.
    void WriteBack(Block& block) {
        if (!m_bSettled && !m_bKept)
            return;
        if (m_bSettled)
            Fields::Copy(*m_pKept, *m_pSettled);
        Fields::Copy(block, *m_pKept);
        Fields::Restored(block);
    }

    void Settle() {
        if (m_unRewriteTurns != 0 || ++m_unTurnsSinceSettled < k_unSettleTurns)
            return;
        m_unTurnsSinceSettled = 0;
        if (m_bCandidate) {
            m_pSettled.swap(m_pCandidate);
            m_bSettled = true;
        }
        Fields::Copy(*m_pCandidate, *m_pKept);
        m_bCandidate = true;
    }

    // On the heap: a block may be large, and its owner's fields are few.
    std::unique_ptr<Block> m_pKept = std::make_unique<Block>();
    std::unique_ptr<Block> m_pCopy = std::make_unique<Block>();
    bool m_bKept = false;
    unsigned m_unWholeAt = 0; ///< The change count when the block was last seen or made whole.
    // Kept copies that have stood a while, for after a storm of writes in place.
    std::unique_ptr<Block> m_pCandidate = std::make_unique<Block>();
    std::unique_ptr<Block> m_pSettled = std::make_unique<Block>();
    bool m_bCandidate = false;
    bool m_bSettled = false;
    unsigned m_unTurnsSinceSettled = 0;
    unsigned m_unRewriteTurns = 0;
    int64_t m_nQuietEndTicks = INT64_MAX; ///< Where the quiet ends, whatever the turns.
};
