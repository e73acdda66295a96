#pragma once

#include "vrcommon/properties/lockedpropertycontainer.h"

#include <cstddef>
#include <span>

/// Properties inside one buffer of the caller's, for sets that travel as a block: entries grow
/// from its start and values from its end. It is written once, finished, and then only read.
class CFixedSizePropertyContainer final : public ILockedPropertyContainer {
public:
    /// The buffer is aligned to four bytes and outlives this object. Writable, it is emptied;
    /// read-only, it must have been finished. One that somebody is writing is refused.
    vr::ETrackedPropertyError Attach(void* pBuffer, uint32_t unSize, bool bReadOnly);

    /// Marks a writable buffer as complete, and makes this container read-only.
    void Finish();

    vr::ETrackedPropertyError ReadProperty(vr::ETrackedDeviceProperty eProperty, void* pBuffer,
                                           uint32_t unBufferSize, uint32_t* punSize,
                                           vr::PropertyTypeTag* punTag) override;
    vr::ETrackedPropertyError WriteProperty(vr::ETrackedDeviceProperty eProperty,
                                            const void* pValue, uint32_t unSize,
                                            vr::PropertyTypeTag unTag, bool* pbChanged) override;
    vr::ETrackedPropertyError SetPropertyError(vr::ETrackedDeviceProperty eProperty,
                                               vr::ETrackedPropertyError eError,
                                               bool* pbChanged) override;
    vr::ETrackedPropertyError RemoveProperty(vr::ETrackedDeviceProperty eProperty,
                                             bool* pbExisted) override;
    bool NotifiesChanges() const override { return false; }

    // No other process reads before Finish.
    bool BeginWrite() override { return true; }
    void EndWrite() override {}

private:
    struct Header_t;
    struct Entry_t;

    Header_t& Header() const;
    std::span<Entry_t> Entries() const;
    Entry_t* Find(vr::ETrackedDeviceProperty eProperty) const;
    bool HasRoomFor(uint64_t ulSize) const;
    vr::ETrackedPropertyError CheckWritable() const;

    std::span<std::byte> m_buffer;
    /// As checked when attaching: the header's own count may be another process's to change.
    uint32_t m_unEntryCount = 0;
    uint32_t m_unValueBytes = 0;
    bool m_bReadOnly = true;
};
