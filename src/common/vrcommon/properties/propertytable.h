#pragma once

#include "vrcommon/properties/propertylayout.h"
#include "vrcommon/properties/segmentlist.h"

#include <vector>

/// The entries of a shared container, with this process's index from id to entry.
///
/// An entry has its id before it is counted, and that id only ever changes to "removed". So the
/// index is right whatever writers do meanwhile, and only has to take in the entries that are new.
class CPropertyTable {
public:
    CPropertyTable(PropertyHeader_t& header, const IPC::ISharedMem& owner,
                   const std::string& sName);

    /// Takes in what other processes have added. False when a segment cannot be mapped.
    bool Refresh() {
        const uint32_t unCount = m_header.unEntryCount.load(std::memory_order_acquire);
        return unCount <= m_entries.size() || IndexUpTo(unCount);
    }

    /// As of the last Refresh; null when there is no such property.
    PropertyEntry_t* Find(vr::ETrackedDeviceProperty eProperty) {
        PropertyEntry_t* pEntry = SlotOf(eProperty).pEntry;
        return pEntry && pEntry->eProperty == eProperty ? pEntry : nullptr;
    }

    /// As of the last Refresh, removed ones included.
    const std::vector<PropertyEntry_t*>& GetEntries() const { return m_entries; }

    /// These need the write section. Null when the table cannot grow.
    PropertyEntry_t* FindOrAdd(vr::ETrackedDeviceProperty eProperty);
    void Remove(PropertyEntry_t& entry);

    /// Where another process cut the header short and it was made anew, its count of entries is
    /// zero while the entries themselves are still there: this takes in every entry that has an
    /// id, and counts them in the header again. Needs the write section.
    void RecountEntries();

    /// True when the entry after the last counted one has an id: the header was made anew.
    bool HasUncountedEntry() {
        const uint32_t unCount = m_header.unEntryCount.load(std::memory_order_relaxed);
        // A segment after the last one that is full is looked for only when a new entry needs it.
        if (unCount % k_unEntriesPerTableSegment == 0 && unCount != 0)
            return false;
        const PropertyEntry_t* pNext = MapEntry(unCount);
        return pNext && pNext->eProperty != k_eNoProperty;
    }

private:
    struct Slot_t {
        vr::ETrackedDeviceProperty eProperty = k_eNoProperty;
        PropertyEntry_t* pEntry = nullptr;
    };

    /// The slot that has the id, or else the free one that would take it.
    Slot_t& SlotOf(vr::ETrackedDeviceProperty eProperty) {
        constexpr uint64_t k_ulGoldenRatio = 0x9E3779B97F4A7C15;
        for (size_t i = eProperty * k_ulGoldenRatio >> 32;; ++i) {
            Slot_t& slot = m_slots[i & (m_slots.size() - 1)];
            if (slot.eProperty == eProperty || !slot.pEntry)
                return slot;
        }
    }

    PropertyEntry_t* MapEntry(size_t unIndex);
    bool IndexUpTo(uint32_t unCount);
    void Index(PropertyEntry_t* pEntry);
    void Reserve(size_t unEntryCount);

    PropertyHeader_t& m_header;
    CSegmentList m_segments;
    std::vector<PropertyEntry_t*> m_entries;
    std::vector<Slot_t> m_slots; ///< Open addressing; a power of two, at most half full.
};
