/*
 * Declares the first I/O buffer table, in which Open hands out a handle through pulBuffer that the
 * other four functions then take.
 */
#pragma once

#include "tandril/iobuffer.h"

namespace vr {

/// Cannot tell whether a buffer has readers.
class IVRIOBuffer_001 {
public:
    virtual EIOBufferError Open(const char* pchPath, EIOBufferMode eMode, uint32_t unElementSize,
                                uint32_t unElementCount, IOBufferHandle_t* pulBuffer) = 0;
    virtual EIOBufferError Close(IOBufferHandle_t ulBuffer) = 0;
    // The outcome and the length come back separately: the error is returned, and the byte count
    // goes to punBytesRead.
    virtual EIOBufferError Read(IOBufferHandle_t ulBuffer, void* pDestination, uint32_t unSize,
                                uint32_t* punBytesRead) = 0;
    virtual EIOBufferError Write(IOBufferHandle_t ulBuffer, const void* pSource,
                                 uint32_t unSize) = 0;
    virtual PropertyContainerHandle_t GetPropertyContainer(IOBufferHandle_t ulBuffer) = 0;

protected:
    ~IVRIOBuffer_001() = default;
};

inline constexpr char IVRIOBuffer_001_Version[] = "IVRIOBuffer_001";

} // namespace vr
