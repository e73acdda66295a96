#pragma once

#include "tandril/internal/propertiesinternal.h"
#include "tandril/iobuffer.h"

#include <memory>
#include <mutex>
#include <unordered_map>

class CIOBufferCursor;

/// The IO buffers that this process has open. A path names the same ring and the same property
/// container in every process. For any thread.
class CVRIOBuffer final : public vr::IVRIOBuffer {
public:
    explicit CVRIOBuffer(vr::IVRPropertiesInternal& properties);

    vr::EIOBufferError Open(const char* pchPath, vr::EIOBufferMode eMode, uint32_t unElementSize,
                            uint32_t unElementCount, vr::IOBufferHandle_t* pulBuffer) override;
    vr::EIOBufferError Close(vr::IOBufferHandle_t ulBuffer) override;
    vr::EIOBufferError Read(vr::IOBufferHandle_t ulBuffer, void* pDestination, uint32_t unSize,
                            uint32_t* punBytesRead) override;
    vr::EIOBufferError Write(vr::IOBufferHandle_t ulBuffer, const void* pSource,
                             uint32_t unSize) override;
    vr::PropertyContainerHandle_t GetPropertyContainer(vr::IOBufferHandle_t ulBuffer) override;
    bool HasReaders(vr::IOBufferHandle_t ulBuffer) override;

private:
    /// Shared, so that a Close on another thread cannot unmap a ring that is being copied.
    std::shared_ptr<CIOBufferCursor> Find(vr::IOBufferHandle_t ulBuffer);

    vr::IVRPropertiesInternal& m_properties;
    const uint64_t m_ulHandlePrefix;

    std::mutex m_mutex;
    std::unordered_map<vr::IOBufferHandle_t, std::shared_ptr<CIOBufferCursor>> m_cursors;
};
