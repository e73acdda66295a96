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
        }
        return false;
    }

private:
    // On the heap: a block may be large, and its owner's fields are few.
    std::unique_ptr<Block> m_pKept = std::make_unique<Block>();
    std::unique_ptr<Block> m_pCopy = std::make_unique<Block>();
    bool m_bKept = false;
    unsigned m_unWholeAt = 0; ///< The change count when the block was last seen or made whole.
};
