/*
 * Fills each eye's pose constants and writes them to a staging buffer, from which a recorded copy
 * takes them to the buffer that the draws use. Recording an eye sets its render view and kept
 * picture, then latches the frame's own pose; later latches rewrite the staging buffers of both
 * eyes from that stored state. One working set of constants serves both eyes in turn, so values
 * not reassigned carry over from one eye, and one call, to the next. The left eye has to be
 * recorded first, as it clears the kept pictures of the frame before.
 */
#include "scenemixer/passes/latelatch.h"

#include "scenemixer/passes/eyetransforms.h"
#include "scenemixer/passes/passsupport.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/sharedstate/frameinfo.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vr;

namespace {

// The shared buffer receives these constants byte for byte, so the two layouts have to agree in
// size and in where the vsync number lies.
static_assert(sizeof(LatchedEyeConstants) == sizeof(FrameInfoConstantBuffer_t) &&
              offsetof(LatchedEyeConstants, unTargetVsync) ==
                  offsetof(FrameInfoConstantBuffer_t, unVsyncId));

constexpr uint32_t k_unSize = sizeof(LatchedEyeConstants);
constexpr float k_flDefaultDepth = 0.95f; ///< About two metres.

/// Of a matrix element or depth. The latched poses are predicted in single precision, a few of
/// whose steps this is; an eye turned by it moves on the panel by a thousandth of a pixel.
constexpr float k_flSamePoseTolerance = 1e-6f;

/// Whether the draws would put every texel where the kept picture has it.
bool ShowSamePose(const LatchedEyeConstants& latched, const LatchedEyeConstants& kept) {
    const auto floats = [](const LatchedEyeConstants& constants) {
        constexpr size_t k_unMatrices = offsetof(LatchedEyeConstants, unKeptPicture);
        std::array<float, k_unMatrices / sizeof(float) + 2> values{};
        std::memcpy(values.data(), &constants, k_unMatrices);
        values[values.size() - 2] = constants.flReprojectionDepth;
        values.back() = constants.flParallax;
        return values;
    };
    return std::ranges::equal(floats(latched), floats(kept), [](float a, float b) {
        return std::abs(a - b) <= k_flSamePoseTolerance;
    });
}

} // namespace

EVRInitError CLateLatch::Init() {
    for (const EVREye eEye : k_bothEyes) {
        m_buffers[eEye] = {m_renderer, m_renderer.CreateConstantBuffer(k_unSize)};
        if (!m_buffers[eEye])
            return FailInit(VRInitError_Compositor_CreateHmdPoseConstantBuffer,
                            "Failed to create hmd pose constant buffer!\n");
        m_stagingBuffers[eEye] = {m_renderer, m_renderer.CreateConstantBuffer(k_unSize, nullptr,
                                                                              BufferUsage_Dynamic,
                                                                              CPUAccess_Write)};
        if (!m_stagingBuffers[eEye])
            return FailInit(VRInitError_Compositor_CreateHmdPoseStagingConstantBuffer,
                            "Failed to create hmd pose staging constant buffer!\n");
    }
    m_sharedBuffer = {m_renderer, m_renderer.CreateConstantBuffer(k_unSize, &m_ulSharedHandle)};
    if (!m_sharedBuffer || !m_ulSharedHandle)
        return FailInit(VRInitError_Compositor_CreateSharedFrameInfoConstantBuffer,
                        "Failed to create shared frame info constant buffer!\n");

    // With gaze depth on but no depth found yet, the latch falls back to the value already here,
    // so it needs a usable start.
    m_constants.flReprojectionDepth = k_flDefaultDepth;
    m_settingsState.Init();
    return VRInitError_None;
}

void CLateLatch::Record(EVREye eEye, const RenderFrameState& frame, uint32_t unTargetVsync,
                        const LatchedEyeConstants* pKeptPicture) {
    m_constants.unTargetVsync = unTargetVsync;
    // The latch below handles both eyes, so the right eye's pointer from the last frame must be
    // gone before it runs.
    if (eEye == Eye_Left)
        m_keptPictures = {};
    // Only the pointer is kept, and every latch reads through it until the next recording replaces
    // it; the constants must live that long.
    m_keptPictures[eEye] = pKeptPicture;
    // Has to be set before the latch, which copies it into the constants. A pose that cannot be
    // inverted gives the identity.
    m_renderViews[eEye] = Matrix44_Transpose(
        Matrix44_Invert(ComputeEyePose(eEye, frame, false)).value_or(k_identityMatrix44));
    Latch(frame, frame.xfHead, frame.xfHead);

    m_renderer.CopyConstantBufferRegion(m_stagingBuffers[eEye], m_buffers[eEye], 0, 0, k_unSize);
    if (eEye == Eye_Left)
        m_renderer.CopyConstantBufferRegion(m_stagingBuffers[eEye], m_sharedBuffer, 0, 0, k_unSize);
}

void CLateLatch::Latch(const RenderFrameState& frame, const HmdMatrix34_t& xfStart,
                       const HmdMatrix34_t& xfEnd) {
    VR_TRACE_SCOPE("CGraphicsDevice::LateLatchHmdPose", "%s", "");
    const bool bFollowsGaze = FollowsGaze();
    if (bFollowsGaze) {
        // Must come before the depths are read below. While the setting is off, no depth is
        // updated.
        m_depth.Update(
            frame,
            {m_surfaces[Eye_Left].matSystemProjection, m_surfaces[Eye_Right].matSystemProjection},
            m_presented);
    }
    // The head's position counts only where the depth is known; a guess would make the scene swim.
    m_constants.flParallax = bFollowsGaze && m_depth.Get(Eye_Left) ? 1 : 0;

    for (const EVREye eEye : k_bothEyes) {
        const HmdMatrix44_t matLensToHead = ComputeEyeToHead(frame.eyes[eEye], true);
        const EyeProjections_t& projections = m_surfaces[eEye].projections;
        // Takes lens space to the head and then to standing space. The start and end poses are
        // equal when called from the recording, and may differ in later latches.
        m_constants.matStartPose =
            Matrix44_Transpose(Matrix44_FromMatrix34(xfStart) * matLensToHead);
        m_constants.matEndPose = Matrix44_Transpose(Matrix44_FromMatrix34(xfEnd) * matLensToHead);
        m_constants.matRenderView = m_renderViews[eEye];
        m_constants.matSystemProjection = projections.matSystemProjectionT;
        m_constants.matInverseCompositorProjection = projections.matCompositorProjectionInvT;
        m_constants.matInverseSystemProjection = projections.matSystemProjectionInvT;
        // An eye with no depth of its own keeps the value in the working constants: for the right
        // eye, that is what the left eye has just used.
        m_constants.flReprojectionDepth =
            bFollowsGaze ? m_depth.Get(eEye).value_or(m_constants.flReprojectionDepth)
                         : k_flDefaultDepth;
        const LatchedEyeConstants* pKept = m_keptPictures[eEye];
        // The comparison reads the depth and parallax, so it has to follow them; the latched copy
        // is taken afterwards so that it carries the flag too.
        m_constants.unKeptPicture = pKept && ShowSamePose(m_constants, *pKept) ? 1 : 0;
        m_latched[eEye] = m_constants;

        if (void* pMapped = nullptr;
            m_renderer.MapConstantBuffer(m_stagingBuffers[eEye], MapType_WriteDiscard, &pMapped)) {
            // Discarding gives up the buffer's old contents, so the whole block is written, not
            // just what changed. If mapping fails, nothing is written to the staging buffer here.
            std::memcpy(pMapped, &m_constants, k_unSize);
            m_renderer.UnmapConstantBuffer(m_stagingBuffers[eEye]);
        }
    }
}

bool CLateLatch::FollowsGaze() {
    static const uint32_t s_unSection = GetSettingsSectionId("lumetra");
    const SettingsState_t* pState = m_settingsState.GetUnlocked();
    const uint32_t unChangeCount = pState ? pState->changeCounts[s_unSection] : 0;
    // The setting is read again only when its section's change count moves. The stored count
    // starts empty, which differs even from 0, so the first call reads the setting; with no shared
    // state the count stays 0 and the cached answer is used from then on.
    if (std::exchange(m_unSettingsChangeCount, unChangeCount) != unChangeCount)
        m_bFollowsGaze = vr_internal::VRSettings()->GetBool("lumetra", "gazeDepReprojectEnable");
    return m_bFollowsGaze;
}
