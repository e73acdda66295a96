#pragma once

#include "tandril/applicationenums.h"
#include "tandril/initerror.h"

namespace vr {

/// The root of the client library, which the loader gets from the library's factory function.
class IAppCoreCore {
public:
    /// `pchStartupInfo` is a JSON object or null.
    virtual EVRInitError Init(EVRApplicationType eType, const char* pchStartupInfo) = 0;
    virtual void Cleanup() = 0;
    virtual EVRInitError IsInterfaceVersionValid(const char* pchVersion) = 0;
    /// With "FnTable:" before the version, a table of plain functions. `peError` may be null.
    virtual void* GetGenericInterface(const char* pchVersion, EVRInitError* peError) = 0;
    /// Needs no `Init`.
    virtual bool IsHmdPresent() = 0;
    virtual const char* GetInitErrorText(EVRInitError eError) = 0;
    virtual const char* GetInitErrorSymbol(EVRInitError eError) = 0;

protected:
    ~IAppCoreCore() = default;
};

inline constexpr char IAppCoreCore_Version[] = "IAppCoreCore_003";

} // namespace vr
