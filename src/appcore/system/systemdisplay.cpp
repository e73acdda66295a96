/*
 * Describes the headset's display to the application: render target size, projections, distortion,
 * vsync timing and output rectangles. Projections start from the eye records in the tracking
 * block, which are checked, turned to a straight view, narrowed to the application's field of view
 * and jittered if wanted, and the resulting matrix is cached for later readers. The cache mutex
 * guards the matrices, the last sound eye records and the vsync copy. Where both locks are needed,
 * the cache mutex is taken before the tracking lock, and that order must be kept.
 */
#include "appcore/system/systemdisplay.h"

#include "appcore/connection/appcore.h"
#include "tandril/settings.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <cmath>

using namespace vr;

namespace {

constexpr float k_flCachedNear = 0.1f;
constexpr float k_flCachedFar = 1000;
constexpr uint32_t k_unMaxPointsPerRequest = 4096;

constexpr float k_flLargestSupersampling = 10;
constexpr uint32_t k_unSmallestTargetSide = 512;
constexpr uint32_t k_unDefaultLargestTargetSide = 4096;
constexpr uint32_t k_unTargetSideMultiple = 4;

/// These show flat pictures, which need more pixels than a slow GPU would be given.
constexpr std::string_view k_flatContentKeyPrefixes[] = {"tandril.tool.lumetra_media_player",
                                                         "kestrum.quarn.desktopgame."};
constexpr float k_flFlatContentSideScale = 1.2f;

struct Size_t {
    uint32_t unWidth;
    uint32_t unHeight;
};

// The comparison also fails for NaN, so a bad setting gives 0 like a negative one, and ScaleSide
// then raises the sides to their minimum.
float ReadSupersampling(IVRSettings& settings) {
    const float flScale = settings.GetBool("lumetra", "supersampleManualOverride")
                              ? settings.GetFloat("lumetra", "supersampleScale")
                              : settings.GetFloat("GpuSpeed", "gpuSpeedRenderTargetScale");
    return flScale >= 0 ? std::min(flScale, k_flLargestSupersampling) : 0;
}

// Rounds to the nearest pixel and bounds the result before the cast, since converting a value out
// of range is undefined. The clamp works in double because a float cannot hold INT32_MAX exactly.
uint32_t ScaleSide(uint32_t unNative, float flFactor) {
    return static_cast<uint32_t>(
        std::clamp<double>(flFactor * unNative + 0.5f, k_unSmallestTargetSide, INT32_MAX));
}

// The scales count pixels by area, so each side gets the square root: supersampling of 2.25 makes
// both sides 1.5 times as long.
Size_t ScaleForApplication(Size_t native, float flSupersampling,
                           const CApplicationSettings& application) {
    float flHorizontal = flSupersampling * application.ReadResolutionScale();
    float flVertical = flHorizontal;
    if (const auto fov = application.ReadFovScaleSettings()) {
        // Only the direction that was narrowed more loses pixels. With outer + inner = 2 and upper
        // + lower = 1 the aspect is 2, the vertical scale is halved and the height shrinks to
        // about 0.71; equal narrowing changes nothing here.
        const float flAspect = (fov->flOuter + fov->flInner) / (fov->flUpper + fov->flLower);
        if (flAspect >= 1)
            flVertical /= flAspect;
        else
            flHorizontal *= flAspect;
    }

    const bool bFlatContent = std::ranges::any_of(k_flatContentKeyPrefixes, [&](auto svPrefix) {
        return StringHasPrefix(application.GetKey(), svPrefix);
    });
    // A lower bound on each side after the root, so flat content at scale 1 gets 1.2, while one
    // that already has 1.5 keeps it.
    const float flLeast = bFlatContent ? k_flFlatContentSideScale : 0;
    return {ScaleSide(native.unWidth, std::max(std::sqrt(flHorizontal), flLeast)),
            ScaleSide(native.unHeight, std::max(std::sqrt(flVertical), flLeast))};
}

// Keeps the aspect ratio: 6000 x 3000 with a limit of 4096 becomes 4096 x 2048. The product is
// taken in 64 bits, as it can exceed 32. A size of zero is returned before any division.
Size_t ShrinkToFit(Size_t size, uint32_t unLargestSide) {
    const uint64_t ulLarger = std::max(size.unWidth, size.unHeight);
    const auto Shrink = [&](uint64_t ulSide) {
        return uint32_t(ulSide * unLargestSide / ulLarger);
    };
    return ulLarger > unLargestSide ? Size_t{Shrink(size.unWidth), Shrink(size.unHeight)} : size;
}

// Tangents cannot be shifted directly, so the edges are turned as angles. Edges at 1 and -1 (45
// degrees each way) turned by 10 degrees become about 0.70 and -1.43. Without a turn they are left
// alone, which spares them the rounding of a trip through atan and tan.
void TurnEdges(float& flFirst, float& flSecond, float flRadians) {
    if (flRadians == 0)
        return;
    flFirst = std::tan(std::atan(flFirst) - flRadians);
    flSecond = std::tan(std::atan(flSecond) - flRadians);
}

// Scales the angle and not the tangent: 1 is 45 degrees, and half of that is 22.5 degrees or about
// 0.41.
float ScaleAngle(float flTangent, float flFactor) {
    return std::tan(std::atan(flTangent) * flFactor);
}

ProjectionTangents_t ApplyFovScale(const ProjectionTangents_t& tangents, EVREye eEye,
                                   const FovScale_t& scale) {
    // The edge called top is the one at y = -1, which is the lower one in view.
    const bool bRight = eEye == Eye_Right;
    // The inner side is the one towards the nose, which is the left edge for the right eye and the
    // right edge for the left eye.
    return {ScaleAngle(tangents.flLeft, bRight ? scale.flInner : scale.flOuter),
            ScaleAngle(tangents.flRight, bRight ? scale.flOuter : scale.flInner),
            ScaleAngle(tangents.flTop, scale.flLower),
            ScaleAngle(tangents.flBottom, scale.flUpper)};
}

} // namespace

HmdMatrix44_t BuildProjectionMatrix(const ProjectionTangents_t& tangents, float flNear,
                                    float flFar) {
    return BuildProjectionMatrix(tangents.flLeft, tangents.flRight, tangents.flTop,
                                 tangents.flBottom, flNear, flFar);
}

void CSystemDisplay::Reset() {
    {
        // The block ends the lock before the calls below, which take the same mutex; it is not
        // recursive.
        const std::scoped_lock lock(m_cacheMutex);
        m_projections.fill(k_identityMatrix44);
        m_lastVsync = {};
    }
    if (m_context.bConnected) {
        // Called for the side effect: it fills the cached matrix, which would otherwise stay the
        // identity until the application asked for a projection.
        GetProjectionRaw(Eye_Left);
        GetProjectionRaw(Eye_Right);
    }
}

void CSystemDisplay::GetNativeRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) const {
    const auto tracking = m_context.LockTracking();
    StoreIfWanted(punWidth, tracking->unRecommendedWidth);
    StoreIfWanted(punHeight, tracking->unRecommendedHeight);
}

void CSystemDisplay::GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) const {
    Size_t size;
    GetNativeRenderTargetSize(&size.unWidth, &size.unHeight);
    // Without settings the native size is only rounded down.
    if (IVRSettings* pSettings = m_context.core.GetSettings()) {
        const int32_t nLargest = pSettings->GetInt32("lumetra", "maxRecommendedResolution");
        size = ScaleForApplication(size, ReadSupersampling(*pSettings),
                                   CApplicationSettings(m_context));
        // Shrinking comes after scaling, so the limit wins over the minimum side. A setting of
        // zero or less selects the default limit.
        size = ShrinkToFit(size, nLargest > 0 ? nLargest : k_unDefaultLargestTargetSide);
    }
    // Rounding down keeps the result within the limit: 2047 becomes 2044.
    StoreIfWanted(punWidth, size.unWidth - size.unWidth % k_unTargetSideMultiple);
    StoreIfWanted(punHeight, size.unHeight - size.unHeight % k_unTargetSideMultiple);
}

bool IsSoundEyeDisplay(const EyeDisplay_t& eye) {
    const auto& r = eye.rotation.m;
    // The 3x3 rotation gets a zero translation so that the same rigidity test serves for both
    // matrices.
    const HmdMatrix34_t rotation{{{r[0][0], r[0][1], r[0][2], 0},
                                  {r[1][0], r[1][1], r[1][2], 0},
                                  {r[2][0], r[2][1], r[2][2], 0}}};
    const ProjectionTangents_t& tangents = eye.projection;
    return Matrix34_IsRigid(eye.eyeToHead) && Matrix34_IsRigid(rotation) &&
           std::isfinite(tangents.flLeft) && std::isfinite(tangents.flRight) &&
           std::isfinite(tangents.flTop) && std::isfinite(tangents.flBottom);
}

// Returns the eye's record, or the last sound one when the current record fails the check. If none
// has been sound yet, the record is returned as it is, so callers can still meet odd values before
// the first good one.
EyeDisplay_t CSystemDisplay::GetEye(EVREye eEye) const {
    const size_t unEye = GetEyeIndex(eEye);
    const std::scoped_lock lock(m_cacheMutex);
    const EyeDisplay_t eye = m_context.LockTracking()->eyes[unEye];
    if (!IsSoundEyeDisplay(eye))
        return m_soundEyes[unEye].value_or(eye);
    m_soundEyes[unEye] = eye;
    return eye;
}

ProjectionTangents_t CSystemDisplay::GetTangents(EVREye eEye,
                                                 const std::optional<FovScale_t>& scale) const {
    EyeDisplay_t eye = GetEye(eEye);
    ProjectionTangents_t& tangents = eye.projection;
    // An element of exactly 1 means that the eye looks straight ahead, or is only rolled about its
    // view axis, and the edges hold as they are. Otherwise the sideways and vertical turns are
    // taken out, so that a canted display is described by a wider, lopsided view straight ahead.
    // This must precede the scaling, which works on angles from that axis.
    if (const auto& r = eye.rotation.m; r[2][2] != 1) {
        TurnEdges(tangents.flLeft, tangents.flRight, std::atan2(r[0][2], r[2][2]));
        TurnEdges(tangents.flTop, tangents.flBottom, std::atan2(r[1][2], r[2][2]));
    }
    return scale ? ApplyFovScale(tangents, eEye, *scale) : tangents;
}

void CSystemDisplay::AddJitter(EVREye eEye, ProjectionTangents_t& tangents) const {
    constexpr float k_flJitterPixels = 0.25f;

    ISceneFramePeer* pFrames = m_context.peers.pSceneFrames;
    IVRSettings* pSettings = m_context.core.GetSettings();
    Size_t texture{};
    // The null checks must come first, and the zero sizes are refused because they divide below.
    if (!pFrames || !pSettings || !pSettings->GetBool("lumetra", "fvtaa") ||
        !pFrames->GetSceneTextureSize(eEye, &texture.unWidth, &texture.unHeight) ||
        texture.unWidth == 0 || texture.unHeight == 0) {
        return;
    }
    // The sign changes with every frame index, so successive frames sample either side of the
    // pixel's centre.
    const float flPixels =
        pFrames->GetCurrentFrameIndex() % 2 ? k_flJitterPixels : -k_flJitterPixels;
    // A pixel's share of the tangent span: from -1 to 1 over 2000 pixels, a quarter pixel is
    // 0.00025. Opposite edges move by the same amount, so the view shifts without changing size.
    const float x = (tangents.flRight - tangents.flLeft) * flPixels / texture.unWidth;
    const float y = (tangents.flTop - tangents.flBottom) * flPixels / texture.unHeight;
    tangents = {tangents.flLeft + x, tangents.flRight + x, tangents.flTop + y,
                tangents.flBottom + y};
}

ProjectionTangents_t CSystemDisplay::GetProjectionRaw(EVREye eEye) {
    const size_t unEye = GetEyeIndex(eEye);
    auto tangents = GetTangents(eEye, CApplicationSettings(m_context).ReadFovScaleSettings());
    AddJitter(EVREye(unEye), tangents);

    // Locked only now, since GetTangents takes this mutex itself. The matrix is built from the
    // very tangents that are returned, jitter included.
    const std::scoped_lock lock(m_cacheMutex);
    m_projections[unEye] = BuildProjectionMatrix(tangents, k_flCachedNear, k_flCachedFar);
    return tangents;
}

HmdMatrix44_t CSystemDisplay::GetCachedEyeProjection(EVREye eEye) const {
    const std::scoped_lock lock(m_cacheMutex);
    return m_projections[GetEyeIndex(eEye)];
}

// Without a valid gaze the destination is left untouched; with w = 0, where no division is
// possible, it is set to zero. Both give false.
bool CSystemDisplay::ProjectHeadPoint(const HmdMatrix44_t& projection,
                                      HmdVector2_t* pvPoint) const {
    const EyeGazeSample_t gaze = m_context.LockTracking()->GetNewestEyeGaze();
    if (!gaze.bValid)
        return false;
    const auto& point = gaze.vGazePoint.v;
    const auto [x, y, z, w] = Matrix44_Transform(projection, {{point[0], point[1], point[2], 1}}).v;
    StoreIfWanted(pvPoint, w != 0 ? HmdVector2_t{{x / w, y / w}} : HmdVector2_t{});
    return w != 0;
}

bool CSystemDisplay::ComputeDistortion(EVREye eEye, float flU, float flV,
                                       DistortionCoordinates_t* pCoordinates) const {
    if (!pCoordinates)
        return false;
    // Without a server the coordinates pass through unchanged, alike for all three colours.
    if (m_context.bConnected)
        return m_context.connection.ComputeDistortion(eEye, flU, flV, pCoordinates);
    *pCoordinates = {{flU, flV}, {flU, flV}, {flU, flV}};
    return true;
}

bool CSystemDisplay::ComputeDistortionBatched(EVREye eEye, EVRDistortionChannel eChannel,
                                              bool bOutputNdc, uint32_t unCount,
                                              const DistortionCoordinate_t* pInput,
                                              DistortionCoordinate_t* pOutput) const {
    // Sends the points in pieces: 10000 become 4096, 4096 and 1808. No points at all succeed even
    // with null lists. When a later piece fails, the output of the earlier ones has already been
    // written.
    for (uint32_t unDone = 0; unDone < unCount;) {
        const uint32_t unChunk = std::min(unCount - unDone, k_unMaxPointsPerRequest);
        if (!pInput || !pOutput ||
            !m_context.connection.ComputeDistortionBatched(eEye, eChannel, bOutputNdc, unChunk,
                                                           pInput + unDone, pOutput + unDone)) {
            return false;
        }
        unDone += unChunk;
    }
    return true;
}

bool CSystemDisplay::GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter) {
    const std::scoped_lock lock(m_cacheMutex);
    // The counter is peeked at without the lock, and the record is copied under it only when the
    // counter has moved, so polling within one frame stays cheap.
    if (m_context.PeekTracking().display.ulVsyncCounter != m_lastVsync.ulVsyncCounter)
        m_lastVsync = m_context.LockTracking()->display;
    // Any process may write the record; a vsync that is yet to come is none.
    const int64_t nTicksSince = TicksBetween(m_lastVsync.nVsyncTicks, GetTicks());
    const bool bValid = m_lastVsync.bVsyncValid && nTicksSince >= 0;
    StoreIfWanted(pflSeconds, bValid ? TicksToSeconds(nTicksSince) : 0);
    // The counter is reported even when the time is not valid.
    StoreIfWanted(pulFrameCounter, m_lastVsync.ulVsyncCounter);
    return bValid;
}

void CSystemDisplay::SetVsyncTiming(float flSecondsSinceVsync, uint64_t ulFrameCounter) const {
    if (ulFrameCounter == m_context.PeekTracking().display.ulVsyncCounter)
        return;
    // Taken before the lock, so that waiting for it does not make the vsync seem later than it
    // was.
    const int64_t nTicks = GetTicks() - SecondsToTicks(flSecondsSinceVsync);
    const auto tracking = m_context.LockTracking();
    tracking->display.nVsyncTicks = nTicks;
    tracking->display.ulVsyncCounter = ulFrameCounter;
    tracking->display.bVsyncValid = true;
}

void CSystemDisplay::GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                                     uint32_t* punHeight) const {
    const auto tracking = m_context.LockTracking();
    const DisplayRect_t& bounds = tracking->windowBounds;
    // The debug position replaces only the corner; the size still comes from the window bounds.
    StoreIfWanted(pnX, tracking->bDisplayDebug ? tracking->nDisplayDebugX : bounds.nX);
    StoreIfWanted(pnY, tracking->bDisplayDebug ? tracking->nDisplayDebugY : bounds.nY);
    StoreIfWanted(punWidth, bounds.unWidth);
    StoreIfWanted(punHeight, bounds.unHeight);
}

void CSystemDisplay::GetEyeOutputViewport(EVREye eEye, uint32_t* punX, uint32_t* punY,
                                          uint32_t* punWidth, uint32_t* punHeight) const {
    // Going through GetEye means that an unsound record yields the viewport of the last sound one,
    // in step with the projection.
    const DisplayRect_t viewport = GetEye(eEye).viewport;
    StoreIfWanted(punX, viewport.nX);
    StoreIfWanted(punY, viewport.nY);
    StoreIfWanted(punWidth, viewport.unWidth);
    StoreIfWanted(punHeight, viewport.unHeight);
}
