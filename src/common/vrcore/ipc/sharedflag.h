#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// Another process may leave any byte in a block that it maps writable, and loading a bool that
// holds anything but 0 or 1 is undefined. So our own records hold their yes-or-no fields as
// SharedFlag_t, and published records, whose bools peers rely on, are read through
// CopySharedRecord.

/// A yes or no in a shared block, one byte like the bool that it stands for. Any byte other than
/// 0 reads as yes.
struct SharedFlag_t {
    SharedFlag_t() = default;
    constexpr SharedFlag_t(bool bValue) : ubValue(bValue) {}
    constexpr operator bool() const { return ubValue != 0; }

    uint8_t ubValue;
};
static_assert(sizeof(SharedFlag_t) == 1 && alignof(SharedFlag_t) == 1);
static_assert(std::is_trivial_v<SharedFlag_t>);

/// The bool as its byte says, read without loading it as a bool.
inline bool ReadSharedBool(const bool& bShared) {
    return *reinterpret_cast<const unsigned char*>(&bShared) != 0;
}

/// Makes the named bools of a record copied out of a shared block hold 0 or 1, whatever bytes
/// they were copied with.
template <class Record, class... Flags>
void MakeSharedFlagsSound(Record& copy, Flags... pFlags) {
    static_assert((std::is_same_v<Flags, bool Record::*> && ...));
    (..., (*reinterpret_cast<unsigned char*>(&(copy.*pFlags)) = ReadSharedBool(copy.*pFlags)));
}

/// A copy of a published record from a shared block, whose named bools hold 0 or 1 whatever the
/// block held.
template <class Record, class... Flags>
Record CopySharedRecord(const Record& shared, Flags... pFlags) {
    Record copy;
    std::memcpy(&copy, &shared, sizeof(Record));
    MakeSharedFlagsSound(copy, pFlags...);
    return copy;
}
