#pragma once

#include <concepts>
#include <memory>

/// What one process publishes in a shared block, as it last saw it, so that it can write that
/// again once another process has cut the block short and it was made anew as zero.
///
/// Fields_t says which fields are this process's, and how to tell a block that still holds them:
///
///     struct Fields_t {
///         static bool IsWhole(const Block& block);        // its mark is there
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

    /// Whether the block was whole at this change count: a mark missing since was written over,
    /// since no cut made the block anew.
    bool WasWholeAt(unsigned unChangeCount) const {
        return m_bKept && m_unWholeAt == unChangeCount;
    }

    /// For a block that another process is found to write over in place: writes it again as it
    /// stood a while before, at most once in unTurns while a storm of such writes goes on, whose
    /// writes would meet this process's at every turn. The copies kept meanwhile and just before
    /// are not trusted. True at the first turn of a storm.
    bool Rewrite(Block& block, unsigned unTurns) {
        const bool bDue = m_unRewriteTurns == 0;
        if (bDue) {
            WriteBack(block);
            m_unRewriteTurns = unTurns;
        }
        m_unTurnsSinceSettled = 0;
        m_bCandidate = false;
        return bDue;
    }

    /// At each of the owner's turns, after Keep and Rewrite. The turn that ends the quiet after a
    /// rewrite writes the block again once more, over what the storm wrote after its mark was
    /// last found missing: a storm that still goes on misses the mark for no longer than that.
    void CountTurn(Block& block) {
        if (m_unRewriteTurns != 0 && --m_unRewriteTurns == 0)
            WriteBack(block);
    }

private:
    /// How many turns a kept copy waits before it may be written back after a storm: one kept at
    /// a storm's start would hold what it wrote.
    static constexpr unsigned k_unSettleTurns = 8;

    /// The settled copy; before there is one, the newest, which is better than what a storm left.
    void WriteBack(Block& block) {
        if (!m_bSettled && !m_bKept)
            return;
        Fields::Copy(block, m_bSettled ? *m_pSettled : *m_pKept);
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
};
