#pragma once

#include "appcore/system/systemcontext.h"
#include "appcore/system/worldscale.h"

/// Predicts the devices' poses in the application's space. For any thread; nothing allocates.
/// Times are seconds since the timer's start.
class CSystemPoses {
public:
    explicit CSystemPoses(const SystemContext_t& context) : m_context(context) {}

    /// Also drops the zero resets that were asked for before this process came.
    void Reset();

    /// Carries out the zero resets that any process has asked for, too.
    void GetPosesAtTime(vr::ETrackingUniverseOrigin eOrigin, double flTime,
                        std::span<vr::TrackedDevicePose_t> poses, bool bAllowOverrides,
                        bool bAdjust);

    /// The adjusted pose that a device in range had when something happened to it.
    vr::TrackedDevicePose_t GetPastPose(vr::ETrackingUniverseOrigin eOrigin, double flTime,
                                        vr::TrackedDeviceIndex_t unDevice) const;

    bool GetHeadPointInOrigin(vr::HmdVector3_t* pvPoint, vr::ETrackingUniverseOrigin eOrigin) const;

    vr::HmdMatrix34_t GetSeatedZeroPoseToStanding() const;
    vr::HmdMatrix34_t GetRawZeroPoseToStanding() const;

    float GetWorldScaleFactor() const;
    void AdjustPoses(std::span<vr::TrackedDevicePose_t> poses, float flScale) const;
    void AdjustPose(vr::TrackedDeviceIndex_t unDevice, vr::TrackedDevicePose_t& pose,
                    float flScale) const;

    /// The poses are those of the devices from that one on.
    void FeedPosesToInput(vr::TrackedDeviceIndex_t unFirstDevice,
                          std::span<const vr::TrackedDevicePose_t> poses) const;

    void SetDevicePoseOverrides(bool bEnable) const;

private:
    /// Whether a seated reset was among them.
    bool PerformZeroResets() const;
    void RequestFirstSeatedZero() const;
    /// From the headset's sample where it lies in the tracking block.
    void LearnDefaultSeatedZero(const PoseSample_t& storedHeadset);
    float GetScaleForOrigin(vr::ETrackingUniverseOrigin eOrigin) const;

    const SystemContext_t& m_context;
    CWorldScale m_worldScale{m_context};

    /// From the first usable headset pose. Guarded by the tracking block's lock.
    std::optional<vr::HmdMatrix34_t> m_defaultSeatedZero;
};

/// The pose of a point that is fixed to the device, with that point's velocity.
vr::TrackedDevicePose_t ApplyTransformToPose(vr::TrackedDevicePose_t pose,
                                             const vr::HmdMatrix34_t& transform);

/// The head's position and heading, level. Nothing unless it is fully tracked.
std::optional<vr::HmdMatrix34_t> ComputeYawOnlyHeadPose(const PoseSample_t& sample);
