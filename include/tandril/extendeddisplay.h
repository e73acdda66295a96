#pragma once

#include "tandril/tracking.h"

#include <cstdint>

namespace vr {

/// Where the headset's display is, for applications that present to it without the compositor.
class IVRExtendedDisplay {
public:
    virtual void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                                 uint32_t* punHeight) = 0;
    virtual void GetEyeOutputViewport(EVREye eEye, uint32_t* punX, uint32_t* punY,
                                      uint32_t* punWidth, uint32_t* punHeight) = 0;
    virtual void GetDXGIOutputInfo(int32_t* pnAdapterIndex, int32_t* pnOutputIndex) = 0;

protected:
    ~IVRExtendedDisplay() = default;
};

inline constexpr char IVRExtendedDisplay_Version[] = "IVRExtendedDisplay_001";

} // namespace vr
