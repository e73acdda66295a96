#pragma once

#include <cstdint>

namespace vr {

enum EHeadsetViewMode : uint32_t {
    HeadsetViewMode_Left = 0,
    HeadsetViewMode_Right = 1,
    HeadsetViewMode_Both = 2,
};

/// The picture of what the user sees that the compositor makes for onlookers. The scene
/// application's values override those of the system's processes.
class IVRHeadsetView {
public:
    virtual void SetHeadsetViewSize(uint32_t unWidth, uint32_t unHeight) = 0;
    virtual void GetHeadsetViewSize(uint32_t* punWidth, uint32_t* punHeight) = 0;
    virtual void SetHeadsetViewMode(EHeadsetViewMode eMode) = 0;
    virtual EHeadsetViewMode GetHeadsetViewMode() = 0;
    virtual void SetHeadsetViewCropped(bool bCropped) = 0;
    virtual bool GetHeadsetViewCropped() = 0;
    virtual float GetHeadsetViewAspectRatio() = 0;
    /// Where one eye's image fades into the other's.
    virtual void SetHeadsetViewBlendRange(float flStart, float flEnd) = 0;
    virtual void GetHeadsetViewBlendRange(float* pflStart, float* pflEnd) = 0;

protected:
    ~IVRHeadsetView() = default;
};

inline constexpr char IVRHeadsetView_Version[] = "IVRHeadsetView_001";

} // namespace vr
