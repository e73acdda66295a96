#pragma once

namespace vr {

/// The tie to the display library of one GPU vendor.
class ILiquidVR {
public:
    /// Whether the library has signalled since the last call.
    virtual bool TakeLiquidVRSignal() = 0;

protected:
    ~ILiquidVR() = default;
};

inline constexpr char ILiquidVR_Version[] = "ILiquidVR_001";

} // namespace vr
