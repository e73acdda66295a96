#pragma once

#include <cstdint>

namespace vr {

/// Files of the runtime and its drivers. A name that starts with "{root}" is in that root's folder.
class IVRResources {
public:
    /// Returns the file's size, or 0. Copies it only when all of it fits.
    virtual uint32_t LoadSharedResource(const char* pchName, char* pchBuffer,
                                        uint32_t unBufferSize) = 0;
    /// Returns the size that the path needs, with its terminator. `pchDirectory` may be null.
    virtual uint32_t GetResourceFullPath(const char* pchName, const char* pchDirectory,
                                         char* pchBuffer, uint32_t unBufferSize) = 0;

protected:
    ~IVRResources() = default;
};

inline constexpr char IVRResources_Version[] = "IVRResources_001";

} // namespace vr
