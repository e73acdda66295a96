#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

/// A 32-bit value in a shared block that readers act on at once, as a process id that takes the
/// input away from an application: it lies beside its complement in one 64-bit word, read and
/// written in one step, also without the block's lock. A word whose halves disagree, as another
/// process's stray write leaves it, or as a block made anew holds it, reads as 0.
struct SharedCheckedWord_t {
    uint32_t Load() const {
        const uint64_t ulWord = std::atomic_ref(const_cast<uint64_t&>(ulChecked)).load();
        const auto unValue = static_cast<uint32_t>(ulWord);
        return static_cast<uint32_t>(ulWord >> 32) == ~unValue ? unValue : 0;
    }
    void Store(uint32_t unValue) {
        std::atomic_ref(ulChecked).store(uint64_t{~unValue} << 32 | unValue);
    }

    alignas(8) uint64_t ulChecked; ///< The value, with its complement above it.
};
static_assert(sizeof(SharedCheckedWord_t) == 8 && std::is_trivial_v<SharedCheckedWord_t>);
