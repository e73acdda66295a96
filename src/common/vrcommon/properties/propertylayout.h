#pragma once

#include "tandril/propertyids.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr vr::ETrackedDeviceProperty k_eNoProperty{0};

/// The shared header of a CPropertyContainer. Only the holder of the container's mutex writes it.
struct PropertyHeader_t {
    std::atomic<uint32_t> unSequence; ///< Odd during a write.
    /// Raised only once the new entry has its id. Entries are never reused.
    std::atomic<uint32_t> unEntryCount;
    std::atomic<uint32_t> unStorageSize;
    std::atomic<uint32_t> unRemovedEntries;
    std::atomic<uint32_t> unAbandonedBytes;
    std::atomic<uint32_t> unGeneration; ///< Raised whenever an entry is added or removed.
};
static_assert(sizeof(PropertyHeader_t) == 24);

/// Where a value lies in the storage, whose segments count as one run of bytes.
struct StoredValue_t {
    uint32_t unOffset;
    uint32_t unCapacity;
    uint32_t unSize;
};

struct PropertyEntry_t {
    static constexpr uint32_t k_unMaxInlineSize = 12;
    static constexpr uint8_t k_unInStorage = 255;

    vr::ETrackedDeviceProperty eProperty; ///< k_eNoProperty once removed.
    vr::ETrackedPropertyError eError;     ///< What readers get in place of a value.
    vr::PropertyTypeTag unTag;
    uint8_t unInlineSize; ///< Or k_unInStorage.
    union {
        std::array<std::byte, k_unMaxInlineSize> inlineValue;
        StoredValue_t stored;
    };

    bool IsInStorage() const { return unInlineSize == k_unInStorage; }
    uint32_t ValueSize() const { return IsInStorage() ? stored.unSize : unInlineSize; }
};
static_assert(sizeof(PropertyEntry_t) == 28);
static_assert(offsetof(PropertyEntry_t, stored) == 16);

inline constexpr uint32_t k_unEntriesPerTableSegment = 100;
inline constexpr uint32_t k_unStorageSegmentSize = 0x20000;
