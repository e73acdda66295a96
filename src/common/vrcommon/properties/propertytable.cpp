/*
 * Keeps a process's view of a property table that lies in shared segments: a list of entry
 * pointers in table order, and a hash index from id to entry. Writers append an entry and then
 * raise the count in the header; readers see the higher count in Refresh, and IndexUpTo maps and
 * indexes what is new. A removed entry keeps its place, so an entry's index never shifts.
 */
#include "vrcommon/properties/propertytable.h"

#include <bit>

CPropertyTable::CPropertyTable(PropertyHeader_t& header, const IPC::ISharedMem& owner,
                               const std::string& sName)
    : m_header(header),
      m_segments(owner, sName + "_table", k_unEntriesPerTableSegment * sizeof(PropertyEntry_t)) {
    // SlotOf masks with the slot count less one, so there must be slots before the first Find,
    // even while the table is empty.
    Reserve(k_unEntriesPerTableSegment);
}

PropertyEntry_t* CPropertyTable::FindOrAdd(vr::ETrackedDeviceProperty eProperty) {
    if (!Refresh())
        return nullptr;
    if (PropertyEntry_t* pEntry = Find(eProperty))
        return pEntry;

    const size_t unIndex = m_entries.size();
    if (!m_segments.Grow(unIndex / k_unEntriesPerTableSegment))
        return nullptr;
    PropertyEntry_t* pEntry = MapEntry(unIndex);
    if (pEntry->eProperty != k_eNoProperty) [[unlikely]] {
        // The header was made anew since it was counted: the place is another entry's.
        RecountEntries();
        // Tries again only if the recount took in entries, so each further call starts at a higher
        // index and the recursion ends.
        return m_entries.size() > unIndex ? FindOrAdd(eProperty) : nullptr;
    }
    *pEntry = {.eProperty = eProperty, .eError = vr::TrackedProp_InvalidOperation};
    // The count goes up only after the entry is filled in, since readers take in whatever lies
    // below it.
    m_header.unEntryCount = static_cast<uint32_t>(unIndex + 1);
    ++m_header.unGeneration;
    // This Refresh puts the new entry into our own index as well.
    return Refresh() ? pEntry : nullptr;
}

void CPropertyTable::Remove(PropertyEntry_t& entry) {
    // The index still points here, but Find compares the entry's live id and so gives null. Adding
    // the id again appends a new entry, which takes over the old slot.
    entry.eProperty = k_eNoProperty;
    ++m_header.unGeneration;
    ++m_header.unRemovedEntries;
}

void CPropertyTable::RecountEntries() {
    if (!Refresh())
        return;
    // An entry has its id before it is counted, and the table's segments outlive the header.
    while (const PropertyEntry_t* pNext = MapEntry(m_entries.size())) {
        if (pNext->eProperty == k_eNoProperty ||
            !IndexUpTo(static_cast<uint32_t>(m_entries.size() + 1)))
            break;
    }
    const auto unCount = static_cast<uint32_t>(m_entries.size());
    if (m_header.unEntryCount.load(std::memory_order_relaxed) < unCount) {
        m_header.unEntryCount.store(unCount, std::memory_order_release);
        ++m_header.unGeneration;
    }
}

PropertyEntry_t* CPropertyTable::MapEntry(size_t unIndex) {
    auto* pSegment =
        static_cast<PropertyEntry_t*>(m_segments.Find(unIndex / k_unEntriesPerTableSegment));
    // If a segment held 64 entries, index 130 would be place 2 of segment 2.
    return pSegment ? &pSegment[unIndex % k_unEntriesPerTableSegment] : nullptr;
}

bool CPropertyTable::IndexUpTo(uint32_t unCount) {
    while (m_entries.size() < unCount) {
        PropertyEntry_t* pEntry = MapEntry(m_entries.size());
        if (!pEntry)
            return false;
        // Room is made a segment at a time, so that reads allocate only when they map one.
        if (m_entries.size() % k_unEntriesPerTableSegment == 0)
            Reserve(m_entries.size() + k_unEntriesPerTableSegment);
        m_entries.push_back(pEntry);
        Index(pEntry);
    }
    return true;
}

void CPropertyTable::Index(PropertyEntry_t* pEntry) {
    // Read once, because another process may mark the entry removed between the test and the use.
    const vr::ETrackedDeviceProperty eProperty = pEntry->eProperty;
    if (eProperty != k_eNoProperty)
        SlotOf(eProperty) = {eProperty, pEntry};
}

void CPropertyTable::Reserve(size_t unEntryCount) {
    // At least two slots an entry, so a probe in SlotOf always meets a free one: 100 entries give
    // 200, rounded up to 256 slots.
    const size_t unSlotCount = std::bit_ceil(2 * unEntryCount);
    if (unSlotCount <= m_slots.size())
        return;
    m_entries.reserve(unSlotCount / 2);
    // A new slot count changes where ids land, so the index is emptied and filled again from
    // m_entries.
    m_slots.assign(unSlotCount, {});
    for (PropertyEntry_t* pEntry : m_entries)
        Index(pEntry);
}
