#pragma once

#include "tandril/handles.h"

#include <cstdint>

namespace vr {

using IOBufferHandle_t = uint64_t;
inline constexpr IOBufferHandle_t k_ulInvalidIOBufferHandle = 0;

enum EIOBufferError : int32_t {
    IOBuffer_Success = 0,
    IOBuffer_InvalidHandle = 101,
    IOBuffer_InvalidArgument = 102,
    IOBuffer_PathExists = 103,
    IOBuffer_PathDoesNotExist = 104,
    IOBuffer_WrongMode = 105,
};

enum EIOBufferMode : uint32_t {
    IOBufferMode_Read = 0x001,
    IOBufferMode_Write = 0x002,
    IOBufferMode_Create = 0x200,
};

constexpr EIOBufferMode operator|(EIOBufferMode eLeft, EIOBufferMode eRight) {
    return EIOBufferMode(uint32_t{eLeft} | uint32_t{eRight});
}

/// Rings of equal-sized elements between processes. Each handle reads at its own position, and
/// writers never wait for readers.
class IVRIOBuffer {
public:
    virtual EIOBufferError Open(const char* pchPath, EIOBufferMode eMode, uint32_t unElementSize,
                                uint32_t unElementCount, IOBufferHandle_t* pulBuffer) = 0;
    virtual EIOBufferError Close(IOBufferHandle_t ulBuffer) = 0;
    virtual EIOBufferError Read(IOBufferHandle_t ulBuffer, void* pDestination, uint32_t unSize,
                                uint32_t* punBytesRead) = 0;
    virtual EIOBufferError Write(IOBufferHandle_t ulBuffer, const void* pSource,
                                 uint32_t unSize) = 0;
    /// `k_ulInvalidPropertyContainer` for a handle that is not open.
    virtual PropertyContainerHandle_t GetPropertyContainer(IOBufferHandle_t ulBuffer) = 0;
    virtual bool HasReaders(IOBufferHandle_t ulBuffer) = 0;

    virtual ~IVRIOBuffer() = default;
};

inline constexpr char IVRIOBuffer_Version[] = "IVRIOBuffer_002";

} // namespace vr
