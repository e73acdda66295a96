#pragma once

#include "appcore/system/applicationsettings.h"
#include "tandril/distortion.h"

#include <mutex>
#include <optional>

/// The headset's optics and timing, with the user's settings applied. For any thread.
class CSystemDisplay {
public:
    explicit CSystemDisplay(const SystemContext_t& context) : m_context(context) {}

    void Reset();

    void GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) const;
    void GetNativeRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) const;

    /// As the driver reports it. Where the tracking block holds an eye that is not sound, as
    /// another process's writes over the block leave it, the last sound one read.
    EyeDisplay_t GetEye(vr::EVREye eEye) const;

    /// Those of a canted display as a parallel eye sees them, narrowed by the scale.
    ProjectionTangents_t GetTangents(vr::EVREye eEye, const std::optional<FovScale_t>& scale) const;

    /// What the application is to render with. It becomes the eye's cached projection.
    ProjectionTangents_t GetProjectionRaw(vr::EVREye eEye);
    vr::HmdMatrix44_t GetCachedEyeProjection(vr::EVREye eEye) const;

    bool ProjectHeadPoint(const vr::HmdMatrix44_t& projection, vr::HmdVector2_t* pvPoint) const;

    bool ComputeDistortion(vr::EVREye eEye, float flU, float flV,
                           vr::DistortionCoordinates_t* pCoordinates) const;
    bool ComputeDistortionBatched(vr::EVREye eEye, vr::EVRDistortionChannel eChannel,
                                  bool bOutputNdc, uint32_t unCount,
                                  const vr::DistortionCoordinate_t* pInput,
                                  vr::DistortionCoordinate_t* pOutput) const;

    bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter);
    void SetVsyncTiming(float flSecondsSinceVsync, uint64_t ulFrameCounter) const;

    void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth, uint32_t* punHeight) const;
    void GetEyeOutputViewport(vr::EVREye eEye, uint32_t* punX, uint32_t* punY, uint32_t* punWidth,
                              uint32_t* punHeight) const;

private:
    void AddJitter(vr::EVREye eEye, ProjectionTangents_t& tangents) const;

    const SystemContext_t& m_context;

    mutable std::mutex m_cacheMutex; ///< Taken before the tracking block.
    PerEye_t<vr::HmdMatrix44_t> m_projections{};
    DisplayStatus_t m_lastVsync{};
    mutable PerEye_t<std::optional<EyeDisplay_t>>
        m_soundEyes; ///< The last sound ones read; see GetEye.
};

/// Whether every number of the eye is finite and its transforms rigid: another process may have
/// written anything over the tracking block.
bool IsSoundEyeDisplay(const EyeDisplay_t& eye);

vr::HmdMatrix44_t BuildProjectionMatrix(const ProjectionTangents_t& tangents, float flNear,
                                        float flFar);
