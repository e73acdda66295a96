#pragma once

#include "tandril/handles.h"
#include "tandril/initerror.h"

namespace vr {

/// A driver's only way into the process that has loaded it. Any thread may use it.
class IVRDriverContext {
public:
    /// Null for a version that this process does not serve. `peError` may be null.
    virtual void* GetGenericInterface(const char* pchVersion, EVRInitError* peError = nullptr) = 0;
    /// The container of the driver's own properties.
    virtual DriverHandle_t GetDriverHandle() = 0;

protected:
    ~IVRDriverContext() = default;
};

/// Writes to the process's log, under the driver's name.
class IVRDriverLog {
public:
    /// The text is no format.
    virtual void Log(const char* pchText) = 0;

protected:
    ~IVRDriverLog() = default;
};

inline constexpr char IVRDriverLog_Version[] = "IVRDriverLog_001";

} // namespace vr
