#pragma once

#include "tandril/handles.h"

#include <cstdint>

namespace vr {

/// The installed drivers, in the order in which they load.
class IVRDriverManager {
public:
    virtual uint32_t GetDriverCount() = 0;
    virtual uint32_t GetDriverName(uint32_t unIndex, char* pchBuffer, uint32_t unBufferSize) = 0;
    /// 0 for an unknown name.
    virtual DriverHandle_t GetDriverHandle(const char* pchName) = 0;
    virtual bool IsEnabled(uint32_t unIndex) = 0;

protected:
    ~IVRDriverManager() = default;
};

inline constexpr char IVRDriverManager_Version[] = "IVRDriverManager_001";

} // namespace vr
