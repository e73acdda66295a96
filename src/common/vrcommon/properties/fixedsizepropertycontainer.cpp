#include "vrcommon/properties/fixedsizepropertycontainer.h"

#include <algorithm>
#include <cstring>

using namespace vr;

struct CFixedSizePropertyContainer::Header_t {
    static constexpr uint32_t k_unBeingWritten = 0x5DE9C1F3;
    static constexpr uint32_t k_unComplete = 0xACBDF123;

    uint32_t unEntryCount;
    uint32_t unValueBytes;
    uint32_t unState;
    uint32_t unReserved;
};

struct CFixedSizePropertyContainer::Entry_t {
    ETrackedDeviceProperty eProperty;
    PropertyTypeTag unTag; ///< k_unInvalidPropertyTag once removed.
    uint32_t unSize;
    uint32_t unOffset; ///< From the start of the buffer.
};

ETrackedPropertyError CFixedSizePropertyContainer::Attach(void* pBuffer, uint32_t unSize,
                                                          bool bReadOnly) {
    static_assert(sizeof(Header_t) == 16 && sizeof(Entry_t) == 16);
    if (unSize < sizeof(Header_t))
        return TrackedProp_OutOfMemory;
    if (!pBuffer || reinterpret_cast<uintptr_t>(pBuffer) % alignof(Header_t) != 0)
        return TrackedProp_InvalidOperation;

    Header_t header = *static_cast<Header_t*>(pBuffer);
    if (bReadOnly) {
        const uint64_t ulUsed = sizeof(Header_t) + uint64_t{header.unEntryCount} * sizeof(Entry_t) +
                                header.unValueBytes;
        if (header.unState != Header_t::k_unComplete || ulUsed > unSize)
            return TrackedProp_InvalidOperation;
    } else {
        if (header.unState == Header_t::k_unBeingWritten)
            return TrackedProp_InvalidOperation;
        *static_cast<Header_t*>(pBuffer) = header = {.unState = Header_t::k_unBeingWritten};
    }

    m_buffer = {static_cast<std::byte*>(pBuffer), unSize};
    m_unEntryCount = header.unEntryCount;
    m_unValueBytes = header.unValueBytes;
    m_bReadOnly = bReadOnly;
    return TrackedProp_Success;
}

void CFixedSizePropertyContainer::Finish() {
    if (!m_bReadOnly)
        Header() = {m_unEntryCount, m_unValueBytes, Header_t::k_unComplete};
    m_bReadOnly = true;
}

CFixedSizePropertyContainer::Header_t& CFixedSizePropertyContainer::Header() const {
    return *reinterpret_cast<Header_t*>(m_buffer.data());
}

std::span<CFixedSizePropertyContainer::Entry_t> CFixedSizePropertyContainer::Entries() const {
    return {reinterpret_cast<Entry_t*>(&Header() + 1), m_unEntryCount};
}

CFixedSizePropertyContainer::Entry_t*
CFixedSizePropertyContainer::Find(ETrackedDeviceProperty eProperty) const {
    const auto entries = Entries();
    const auto found = std::ranges::find(entries, eProperty, &Entry_t::eProperty);
    return found != entries.end() ? &*found : nullptr;
}

bool CFixedSizePropertyContainer::HasRoomFor(uint64_t ulSize) const {
    return sizeof(Header_t) + Entries().size_bytes() + m_unValueBytes + ulSize <= m_buffer.size();
}

ETrackedPropertyError CFixedSizePropertyContainer::CheckWritable() const {
    if (m_buffer.empty())
        return TrackedProp_InvalidContainer;
    return m_bReadOnly ? TrackedProp_PermissionDenied : TrackedProp_Success;
}

ETrackedPropertyError CFixedSizePropertyContainer::ReadProperty(ETrackedDeviceProperty eProperty,
                                                                void* pBuffer,
                                                                uint32_t unBufferSize,
                                                                uint32_t* punSize,
                                                                PropertyTypeTag* punTag) {
    *punSize = 0;
    *punTag = k_unInvalidPropertyTag;
    if (m_buffer.empty())
        return TrackedProp_InvalidContainer;
    const Entry_t* pEntry = Find(eProperty);
    if (!pEntry || pEntry->unTag == k_unInvalidPropertyTag)
        return TrackedProp_UnknownProperty;

    const Entry_t entry = *pEntry;
    if (uint64_t{entry.unOffset} + entry.unSize > m_buffer.size())
        return TrackedProp_InvalidContainer;
    const auto value = m_buffer.subspan(entry.unOffset, entry.unSize);

    if (entry.unTag == k_unErrorPropertyTag) {
        ETrackedPropertyError eError = TrackedProp_InvalidContainer;
        if (value.size() == sizeof(eError))
            std::memcpy(&eError, value.data(), sizeof(eError));
        return eError;
    }

    *punSize = entry.unSize;
    *punTag = entry.unTag;
    if (!pBuffer || unBufferSize < value.size())
        return TrackedProp_BufferTooSmall;
    std::ranges::copy(value, static_cast<std::byte*>(pBuffer));
    return TrackedProp_Success;
}

ETrackedPropertyError CFixedSizePropertyContainer::WriteProperty(ETrackedDeviceProperty eProperty,
                                                                 const void* pValue,
                                                                 uint32_t unSize,
                                                                 PropertyTypeTag unTag,
                                                                 bool* pbChanged) {
    *pbChanged = false;
    if (const ETrackedPropertyError eError = CheckWritable())
        return eError;
    if (!pValue && unSize > 0)
        return TrackedProp_InvalidOperation;

    Entry_t* pEntry = Find(eProperty);
    if (!pEntry) {
        if (!HasRoomFor(sizeof(Entry_t) + PaddedSize(unSize)))
            return TrackedProp_OutOfMemory;
        ++m_unEntryCount;
        pEntry = &(Entries().back() = {.eProperty = eProperty});
    }
    if (!CheckTypeIsKept(eProperty, pEntry->unTag, unTag))
        return TrackedProp_WrongDataType;

    if (pEntry->unSize < unSize) {
        if (!HasRoomFor(PaddedSize(unSize)))
            return TrackedProp_OutOfMemory;
        m_unValueBytes += static_cast<uint32_t>(PaddedSize(unSize));
        pEntry->unOffset = static_cast<uint32_t>(m_buffer.size()) - m_unValueBytes;
    }

    const std::span value(static_cast<const std::byte*>(pValue), unSize);
    const auto place = m_buffer.subspan(pEntry->unOffset, unSize);
    *pbChanged =
        pEntry->unSize != unSize || pEntry->unTag != unTag || !std::ranges::equal(value, place);
    std::ranges::copy(value, place.begin());
    pEntry->unTag = unTag;
    pEntry->unSize = unSize;
    return TrackedProp_Success;
}

ETrackedPropertyError
CFixedSizePropertyContainer::SetPropertyError(ETrackedDeviceProperty eProperty,
                                              ETrackedPropertyError eError, bool* pbChanged) {
    return WriteProperty(eProperty, &eError, sizeof(eError), k_unErrorPropertyTag, pbChanged);
}

ETrackedPropertyError CFixedSizePropertyContainer::RemoveProperty(ETrackedDeviceProperty eProperty,
                                                                  bool* pbExisted) {
    *pbExisted = false;
    if (const ETrackedPropertyError eError = CheckWritable())
        return eError;
    Entry_t* pEntry = Find(eProperty);
    if (!pEntry || pEntry->unTag == k_unInvalidPropertyTag)
        return TrackedProp_UnknownProperty;
    pEntry->unTag = k_unInvalidPropertyTag;
    *pbExisted = true;
    return TrackedProp_Success;
}
