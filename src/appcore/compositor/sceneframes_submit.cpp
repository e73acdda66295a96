/*
 * Takes the application's two eye textures for a frame, shares them with the compositor, and
 * publishes the description that the compositor composes from. Submit handles one eye per call:
 * AdmitEye marks it, ShareTexture makes the shared copy, and the eye's data gathers in m_frame
 * until the second accepted eye runs CompleteFrame. SubmitTextureSetInfo takes both eyes at once
 * from a set of textures, and bypasses the eye marks and the hand-off. Both paths end in
 * WriteFrameDescription, which fills the shared block under its lock. WaitGetPoses has to come
 * between frames, since it clears the eye marks and supplies the poses, slots and frame id that
 * Submit uses.
 */
#include "appcore/compositor/sceneframes.h"

#include "appcore/connection/appcore.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/math/texturebounds.h"
#include "vrcommon/sharedstate/frameinfo.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/process.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <cinttypes>

using namespace vr;

namespace {

/// A line that would otherwise come with every frame.
class COnceLine {
public:
    // Constexpr, so that the constinit objects below exist before any dynamic initialisation runs.
    // The text is kept as a pointer, so it must live as long as the object does; string literals
    // do.
    constexpr COnceLine(ELogLevel eLevel, const char* pchText)
        : m_eLevel(eLevel), m_pchText(pchText) {}

    void Log() {
        // test_and_set returns the flag's former value, so among threads that race here just one
        // sees false and logs. Nothing clears the flag, so a reconnect does not bring the line
        // back.
        if (!m_logged.test_and_set())
            LogWithLevel(m_eLevel, "%s", m_pchText);
    }

private:
    const ELogLevel m_eLevel;
    const char* const m_pchText;
    std::atomic_flag m_logged;
};

// Indexed by EVREye, so the left eye's line must stay first. Submit has refused other eye values
// before AdmitEye uses the index.
constinit COnceLine g_duplicateLines[] = {
    {LogLevel_Warning, "Application submitted two left scene textures for a single frame!\n"},
    {LogLevel_Warning, "Application submitted two right scene textures for a single frame!\n"}};
constinit COnceLine g_wrongDeviceLine{
    LogLevel_Error, "App submitted texture from wrong device!  Make sure app is configured to use "
                    "the graphics card that your headset is plugged into.\n"};
constinit COnceLine g_noSharingLine{
    LogLevel_Error, "Failed to create sync texture.  Ensure application was built using DXGI 1.1 "
                    "or later (i.e. Call CreateDXGIFactory1).\n"};

// Runs before SubmitTextureSetInfo touches pulTextures, which lets that method read pulTextures[0]
// and pulTextures[unIndex] without further checks.
ESceneMixerError CheckTextureSet(uint32_t unIndex, uint32_t unCount,
                                 const SharedTextureHandle_t* pulTextures) {
    constexpr char k_pchOperation[] = "CSceneMixerClient::SubmitTextureSetInfo";
    if (!pulTextures) {
        LogWithLevel(LogLevel_Error, "%s: texture set not specified", k_pchOperation);
        return SceneMixerError_InvalidTexture;
    }
    if (unCount == 0) {
        LogWithLevel(LogLevel_Error, "%s: invalid count %d", k_pchOperation, unCount);
        return SceneMixerError_InvalidTexture;
    }
    // The block has room for k_unMaxTextures handles, and the copy into it is cut to the same
    // limit. An index past the limit is therefore refused even if the application's array is
    // longer. The count itself is out of range too: index 2 of a count of 2 fails.
    unCount = std::min(unCount, TextureSetInfo_t::k_unMaxTextures);
    if (unIndex >= unCount) {
        LogWithLevel(LogLevel_Error, "%s: index %d out of range %d", k_pchOperation, unIndex,
                     unCount);
        return SceneMixerError_IndexOutOfRange;
    }
    return SceneMixerError_None;
}

} // namespace

ESceneMixerError CSceneFrames::Submit(const EyeSubmission_t& submission) {
    if (!IsSceneApplication())
        return SceneMixerError_IsNotSceneApplication;
    if (submission.eEye != Eye_Left && submission.eEye != Eye_Right)
        return SceneMixerError_IndexOutOfRange;
    // A local copy, since ShareTexture receives it by reference and passes its address on; the eye
    // keeps the bounds as they stand after that call. No bounds given means the whole texture.
    VRTextureBounds_t bounds = submission.pBounds ? *submission.pBounds : k_fullTextureBounds;
    if (!CheckTextureBounds(bounds))
        return SceneMixerError_InvalidBounds;
    if (!m_connection.IsOpen())
        return SceneMixerError_DoNotHaveFocus;
    AwaitCompositorsBlock();

    const CompositorSharedState_t& unlocked = *m_state.GetUnlocked();
    m_textures.CheckDriverDirectGeneration(unlocked.unSwapTextureSetVersion);
    // Without the focus no frame will be completed here, so the sync texture is given up rather
    // than held on to.
    if (unlocked.unSceneFocusProcessId != ProcessGetCurrentId()) {
        m_textures.ReleaseSync();
        return SceneMixerError_DoNotHaveFocus;
    }
    // A suspended application gets success and its texture is dropped. The eye marks stay as they
    // were, so nothing is completed or handed off.
    if (m_modes.bRenderingSuspended) {
        EtwWriteString("[Compositor Client] Submit (suspended)");
        m_textures.ReleaseSync();
        return SceneMixerError_None;
    }
    m_services.server.Reconnect();

    SharedHandleRecord record{};
    // Preparing stops before AdmitEye: the eye is not marked, its stored data stays, and the
    // record is discarded. A later real submit of the same eye is thus no duplicate.
    if (submission.bPrepareOnly)
        return ShareTexture(submission, record, bounds);
    // A duplicate ends here, before ShareTexture could overwrite the texture accepted first.
    if (const ESceneMixerError eError = AdmitEye(submission))
        return eError;

    Eye_t& eye = m_frame.eyes[submission.eEye];
    const double flStartTime = GetSecondsSinceStart();
    MarkGpuBeginAtCopy(submission.pTexture);
    // AdmitEye has already marked the eye. Taking the mark back lets the application try this eye
    // again, and keeps the other eye from completing a frame with a texture that was not shared.
    if (const ESceneMixerError eError = ShareTexture(submission, record, bounds)) {
        eye.bSubmitted = false;
        return eError;
    }

    // ShareTexture has refused a null pTexture by now, so it can be dereferenced from here on.
    const Texture_t& texture = *submission.pTexture;
    const TextureDepth_t* pDepth = GetDepthRecord(texture, submission.eFlags);
    eye.textures = record;
    eye.bounds = bounds;
    eye.eColorSpace = texture.eColorSpace;
    eye.eFlags = submission.eFlags;
    // The moment the poses were predicted for: a pose time of 12.000 s with an offset of 0.030 s
    // gives 12.030 s.
    eye.flDisplayTime = m_frame.flPoseTime + m_frame.flPoseTimeOffset;
    // Depth submitted with the texture brings the projection it was drawn with; without it the
    // eye's cached projection stands in.
    eye.matProjection = pDepth ? NormalizeDepthProjection(pDepth->matProjection, texture.eType)
                               : m_services.systemInternal.GetCachedEyeProjection(submission.eEye);
    // Kept per frame and not per eye, so the eye submitted last decides it.
    m_frame.ulUserData = submission.ulUserData;
    // Adds up over both eyes until WaitGetPoses sets it to zero: 0.2 ms and 0.3 ms make 0.5 ms. It
    // is added before CompleteFrame, whose description carries the sum.
    m_frame.flSubmitCpuMs += (GetSecondsSinceStart() - flStartTime) * 1000;

    // The marks stay set after completion, so another submit before the next WaitGetPoses is a
    // duplicate and cannot complete the frame twice.
    if (AreBothEyesSubmitted())
        CompleteFrame();
    EtwWriteString("[Compositor Client] Submit End");
    return SceneMixerError_None;
}

// Must run before ShareTexture, whose copy is the work to be measured. The exchange lets the first
// submit of a frame alone place the mark. The texture type noted here takes effect when
// BeginGpuTiming next runs, so a change of graphics API shows one frame late.
void CSceneFrames::MarkGpuBeginAtCopy(const Texture_t* pTexture) {
    if (std::exchange(m_frame.bGpuBeginAtCopy, false))
        m_textures.MarkTimingEvent(ETimingEvent::Begin);
    if (pTexture)
        m_frame.bDrawsOnOwnQueue =
            pTexture->eType == TextureType_Vulkan || pTexture->eType == TextureType_OpenGL;
}

bool CSceneFrames::AreBothEyesSubmitted() const {
    return std::ranges::all_of(m_frame.eyes, &Eye_t::bSubmitted);
}

// Marks the eye before its texture is shared, so that AreBothEyesSubmitted is already true while
// the second eye goes through ShareTexture. pTexture may still be null here, which is why it is
// tested before each cast.
ESceneMixerError CSceneFrames::AdmitEye(const EyeSubmission_t& submission) {
    Eye_t& eye = m_frame.eyes[submission.eEye];
    EtwWriteStringF("[Compositor Client] Submit %s%s",
                    submission.eEye == Eye_Left ? "Left" : "Right",
                    eye.bSubmitted ? " (duplicate)" : "");
    if (std::exchange(eye.bSubmitted, true)) {
        g_duplicateLines[submission.eEye].Log();
        return SceneMixerError_AlreadySubmitted;
    }

    // In this mode CompleteFrame has ended the timing and released the sync texture, so the next
    // frame takes both up again as it is submitted. Before the first description since the connect
    // there is no such frame to follow.
    if (m_frame.bDescribed && m_modes.eDistortPresent == EDistortPresent::BeginsAtSubmit) {
        m_textures.AcquireSync();
        BeginGpuTiming();
    }

    // Cleared so that values from an earlier frame do not linger. The render pose is not cleared:
    // without Submit_TextureWithPose it remains the one that TakePoses stored.
    eye.vExtra = {};
    if (submission.pTexture && submission.eFlags & Submit_TextureWithPose) {
        eye.renderPose.xfDeviceToAbsoluteTracking =
            static_cast<const TextureWithPose_t*>(submission.pTexture)->xfDeviceToAbsoluteTracking;
        // Nested on purpose of the flags: extended values count only along with the pose flag. The
        // flags alone tell which larger structure pTexture points to, so they must match what the
        // application passed.
        if (submission.eFlags & Submit_TextureWithExtendedValues)
            eye.vExtra =
                static_cast<const TextureWithExtendedValues_t*>(submission.pTexture)->vExtraA;
    }
    return SceneMixerError_None;
}

// A frame slot holds for both eyes, and so does a counted texture slot; only the last case can
// differ by eye. With frame slot 1 both eyes fill texture 1, whatever unCompositorSlot says.
uint32_t CSceneFrames::GetTextureSlot(EVREye eEye) const {
    if (m_frame.nFrameSlot != k_nNoFrameSlot)
        return m_frame.nFrameSlot;
    return m_frame.bTextureSlotCounting ? m_frame.unTextureSlot
                                        : m_frame.eyes[eEye].unCompositorSlot;
}

ESceneMixerError CSceneFrames::ShareTexture(const EyeSubmission_t& submission,
                                            SharedHandleRecord& record, VRTextureBounds_t& bounds) {
    if (!submission.pTexture)
        return SceneMixerError_InvalidTexture;

    // bBothEyes is true for the second eye of a frame, whichever eye that is. Without an explicit
    // layer the eye's own number is used, and without an array index the slice is left to
    // k_unSliceOfEye.
    const EPrepareResult eResult = m_textures.PrepareSharedTexture(
        {.pTexture = submission.pTexture,
         .pBounds = &bounds,
         .eFlags = submission.eFlags,
         .unSetIndex = GetTextureSlot(submission.eEye),
         .unArrayIndex = submission.unArrayIndex.value_or(SharedTextureParams::k_unSliceOfEye),
         .bBothEyes = AreBothEyesSubmitted(),
         .nEye = static_cast<int32_t>(submission.unLayer.value_or(submission.eEye)),
         .bVulkanOnly = submission.bPrepareOnly},
        &record);

    // The line is logged once, but the event is posted with every submit that fails this way.
    if (eResult == EPrepareResult::WrongAdapter) {
        g_wrongDeviceLine.Log();
        PostGlobalEvent(VREvent_SceneApplicationUsingWrongGraphicsAdapter,
                        {.process = {.unPid = ProcessGetCurrentId()}});
    } else if (eResult == EPrepareResult::SharingFailed) {
        g_noSharingLine.Log();
    }
    return ToSceneMixerError(eResult, record);
}

void CSceneFrames::CompleteFrame() {
    m_textures.MarkTimingEvent(ETimingEvent::Submit);
    // With frame slots, or with no hand-off to come, the index has to reach the GPU before the
    // compositor is told of the frame. Otherwise PostPresentHandoff writes and flushes it.
    if (m_frame.nFrameSlot != k_nNoFrameSlot || !HandsOff()) {
        m_textures.SetSceneTextureIndex(GetSceneTextureFrame());
        m_textures.Flush();
    }
    WriteFrameDescription(GetSecondsSinceStart(), true);
    m_frame.bCompleted = true;
    // AdvanceSlots counts on from here: after slot 2 of three, the next frame fills (2 + 1) % 3 =
    // 0. It is stored without frame slots too, so that they can begin at any frame.
    m_frame.unCompletedSlot = GetTextureSlot(Eye_Left);

    m_frame.bHandoffPending = HandsOff();
    // PostPresentHandoff will find nothing pending and return at once, so the timing and the sync
    // texture are finished here.
    if (!HandsOff()) {
        EndGpuTiming();
        m_textures.ReleaseSync();
    }

    // In the synchronous cycle a signal left from earlier poses would let the next WaitForNewPoses
    // return at once with old ones.
    if (m_frame.nFrameSlot == k_nNoFrameSlot)
        Events().pNewPose->Reset();
    // Reset before pNewFrame is set: the other way round, a quick compositor's answer could be
    // wiped out, and WaitForHandoff would run into its timeout. The description is already in the
    // block by then.
    Events().pHandoffComplete->Reset();
    Events().pNewFrame->Set();
}

SceneTextureFrame_t CSceneFrames::GetSceneTextureFrame() const {
    const auto describe = [](const Eye_t& eye) {
        // Eye to head is applied first, then head to world: an unrotated head at x = 1.00 with an
        // eye offset of -0.03 puts the eye at 0.97.
        return SceneTextureFrame_t::Eye_t{
            .xfEyeToWorld = eye.renderPose.xfDeviceToAbsoluteTracking * eye.xfEyeToHead,
            .matProjection = eye.matProjection,
            .vExtra = eye.vExtra,
            .bounds = eye.bounds,
            .eFlags = eye.eFlags};
    };
    return {.unFrameId = m_frame.unFrameId,
            .unTargetVsyncId = m_frame.unTargetVsyncId,
            .unPredictedVsyncId = m_frame.unPredictedVsyncId,
            .unIndex = m_frame.eyes[Eye_Left].textures.unIndex,
            .ulUserData = m_frame.ulUserData,
            .eyes = {describe(m_frame.eyes[Eye_Left]), describe(m_frame.eyes[Eye_Right])}};
}

void CSceneFrames::WriteFrameDescription(double flCompletionTime, bool bMayUseTextureSet) {
    // These may wait for the GPU, so they come before the lock.
    m_textures.GetFrameTiming(m_frame.gpuFrameMs);
    // Built before unLastWrittenFrameId moves on, because the GPU times belong to an earlier
    // frame. When frame 42 follows 41, the slot says unFrameId 42 and unGpuTimingFrameId 41.
    const SubmissionSlot_t slot = MakeSubmissionSlot(flCompletionTime);
    const SharedTextureHandle_t ulSyncTexture = m_textures.GetSyncTextureHandle();
    const SharedTextureHandle_t ulIndexBuffer = m_textures.GetTextureIndexHandle();
    m_frame.bDescribed = true;
    m_frame.unLastWrittenFrameId = m_frame.unFrameId;

    const auto pState = m_state.Lock();
    WriteEyes(pState->eyeSubmit);
    m_client.RestatePoseSpace(*pState);
    pState->ulSyncTexture = ulSyncTexture;
    pState->ulTextureIndexBuffer = ulIndexBuffer;
    pState->queryHandles = {};
    pState->BeginSubmission() = slot;

    // The compositor then takes the index from its block, without waiting for the GPU's copy.
    if (bMayUseTextureSet && pState->unModeFlags & CompositorMode_ForceSceneTextureIndexZero) {
        // Replaces the handle stored above. SubmitTextureSetInfo passes false for
        // bMayUseTextureSet, since it has filled textureSet with its own index, which this would
        // overwrite with 0.
        pState->ulTextureIndexBuffer = 0;
        pState->textureSet.unProcessId = ProcessGetCurrentId();
        pState->textureSet.unIndex = 0;
        BuildTextureIndexEntry(pState->textureSet.textureIndex, GetSceneTextureFrame());
    }
}

// The target lies in the shared block, so the caller must hold the lock.
void CSceneFrames::WriteEyes(EyeSubmissions_t& target) const {
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        const Eye_t& eye = m_frame.eyes[eEye];
        target.textureSets[eEye] = eye.textures;
        target.colorSpaces[eEye] = eye.eColorSpace;
        target.bounds[eEye] = eye.bounds;
        target.projections[eEye] = eye.matProjection;
        target.submitFlags[eEye] = eye.eFlags;
        target.extraFlags[eEye] = eye.bExtraFlag;
        target.predictedDisplayTimes[eEye] = eye.flDisplayTime;
    }
}

SubmissionSlot_t CSceneFrames::MakeSubmissionSlot(double flCompletionTime) const {
    // Zeroed first, so a read that delivers nothing leaves a timing reference of 0 rather than
    // stray memory.
    FrameInfoConstantBuffer_t previousInfo{};
    const std::span<FrameInfoConstantBuffer_t, 1> target(&previousInfo, 1);
    m_textures.ReadFrameInfo(std::as_writable_bytes(target), false);

    SubmissionSlot_t slot{.unFrameId = m_frame.unFrameId,
                          .unGpuTimingFrameId = m_frame.unLastWrittenFrameId,
                          .unSubmitVsyncId = m_frame.unTargetVsyncId,
                          .unPredictedVsyncId = m_frame.unPredictedVsyncId,
                          .unGpuTimingReference = previousInfo.unVsyncId,
                          .ulPresentFenceValue = m_frame.ulPresentFenceValue,
                          .flPreSubmitGpuMs = m_frame.gpuFrameMs[0],
                          .flPostSubmitGpuMs = m_frame.gpuFrameMs[1],
                          .flClientFrameIntervalMs = m_frame.flCpuFrameMs,
                          .flSubmitMs = m_frame.flSubmitCpuMs,
                          .flWaitGetPosesCalledTime = m_frame.flWaitStartTime,
                          .flNewFrameReadyTime = flCompletionTime,
                          .flNewPosesReadyTime = m_frame.flPoseTime,
                          .flReferenceTime = m_frame.flFrameTime};
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        const Eye_t& eye = m_frame.eyes[eEye];
        slot.renderPoses[eEye] = eye.renderPose;
        slot.textures[eEye] = GetTextureInUse(eye.textures);
        slot.colorSpaces[eEye] = eye.eColorSpace;
        slot.bounds[eEye] = eye.bounds;
        slot.textureIndices[eEye] = eye.textures.unIndex;
    }
    return slot;
}

ESceneMixerError CSceneFrames::SubmitTextureSetInfo(uint32_t unIndex,
                                                    const TextureSetLayer_t& layer,
                                                    uint32_t unCount,
                                                    const SharedTextureHandle_t* pulTextures) {
    if (const ESceneMixerError eError = CheckTextureSet(unIndex, unCount, pulTextures))
        return eError;
    if (!IsSceneApplication())
        return SceneMixerError_IsNotSceneApplication;
    m_services.server.Reconnect();
    if (!HasFocus()) {
        // The pause slows down an application that keeps submitting without the focus.
        ThreadSleep(k_unPauseMs);
        return SceneMixerError_DoNotHaveFocus;
    }
    // Both eyes are checked before m_frame or the block changes, so a refused layer leaves the
    // last frame's data whole.
    for (const TextureSetLayer_t::Eye_t& eye : layer.eyes) {
        if (!eye.texture.pHandle)
            return SceneMixerError_InvalidTexture;
        if (!CheckTextureBounds(eye.bounds))
            return SceneMixerError_InvalidBounds;
    }

    const uint32_t unProcessId = ProcessGetCurrentId();
    const double flNow = GetSecondsSinceStart();
    // The prediction is the time from now to display: 11 ms ahead is traced as 11000us.
    EtwWriteStringF("[Compositor Client] SubmitTextureSetInfo: %d[%" PRIx64 "] pid=%d "
                    "predicted=%.0fus",
                    unIndex, pulTextures[unIndex], unProcessId,
                    (TicksToSecondsSinceStart(layer.nDisplayTicks) - flNow) * 1e6);
    {
        const auto pState = m_state.Lock();
        // The focus may have moved since HasFocus, so it is checked again under the lock that
        // guards the writes below.
        if (pState->unSceneFocusProcessId != unProcessId)
            return SceneMixerError_DoNotHaveFocus;
        // The eyes and the frame id must be set before BuildTextureIndexEntry, whose entry
        // GetSceneTextureFrame makes from them. This path takes a frame id of its own with every
        // call, as it does not rely on WaitGetPoses for one.
        AcceptTextureSetEyes(layer, pulTextures[0], *pState);
        TakeFrameId(*pState);
        m_frame.ulUserData = 0;

        TextureSetInfo_t& set = pState->textureSet;
        set.unProcessId = unProcessId;
        set.unIndex = unIndex;
        std::copy_n(pulTextures, std::min(unCount, set.k_unMaxTextures), set.textures.begin());
        BuildTextureIndexEntry(set.textureIndex, GetSceneTextureFrame());
        Events().pNewTextureSetState->Set();
    }
    // Comes after the scope has released the lock, because it may wait for the GPU and then takes
    // the lock itself.
    WriteFrameDescription(flNow, false);
    return SceneMixerError_None;
}

// Gives both eyes the same texture, the set's first; the one to show is named by
// textureSet.unIndex. The caller holds the lock on the state. bSubmitted is left alone, so a frame
// going through Submit is neither completed nor marked by this.
void CSceneFrames::AcceptTextureSetEyes(const TextureSetLayer_t& layer,
                                        SharedTextureHandle_t ulTexture,
                                        const CompositorSharedState_t& state) {
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        const TextureWithExtendedValues_t& texture = layer.eyes[eEye].texture;
        Eye_t& eye = m_frame.eyes[eEye];
        eye.renderPose.xfDeviceToAbsoluteTracking = texture.xfDeviceToAbsoluteTracking;
        eye.xfEyeToHead = state.eyeToHeadTransforms[eEye];
        eye.vExtra = texture.vExtraA;
        eye.bExtraFlag = texture.bExtraFlag;
        eye.textures = {.rulColor = {ulTexture}, .unProcessId = ProcessGetCurrentId()};
        eye.eColorSpace = texture.eColorSpace;
        eye.bounds = layer.eyes[eEye].bounds;
        eye.matProjection = NormalizeDepthProjection(texture.depth.matProjection, texture.eType);
        eye.eFlags = layer.eFlags;
        eye.flDisplayTime = TicksToSecondsSinceStart(layer.nDisplayTicks);
    }
}

// Both pointers must be valid. For an unknown eye they are left unwritten; an empty rectangle is
// written out and then reported as false.
bool CSceneFrames::GetSceneTextureSize(EVREye eEye, uint32_t* punWidth, uint32_t* punHeight) {
    if (eEye != Eye_Left && eEye != Eye_Right)
        return false;
    Eye_t& eye = m_frame.eyes[eEye];
    const SharedTextureHandle_t ulTexture = GetTextureInUse(eye.textures);
    // The size is looked up again only when the handle changes. A lookup that leaves 0 by 0 is
    // remembered as well, and gives false until another texture comes into use.
    if (ulTexture != eye.ulMeasuredTexture) {
        eye.ulMeasuredTexture = ulTexture;
        uint32_t unWidth = 0, unHeight = 0;
        m_textures.GetSharedTextureSize(ulTexture, &unWidth, &unHeight);

        // The texture in use changes with every frame; its size seldom does.
        if (unWidth != eye.unMeasuredWidth || unHeight != eye.unMeasuredHeight) {
            LogInfo("Scene[%d:%d]: %p [%dx%d]", eEye, eye.textures.unIndex,
                    reinterpret_cast<void*>(ulTexture), unWidth, unHeight);
        }
        eye.unMeasuredWidth = unWidth;
        eye.unMeasuredHeight = unHeight;
    }

    // Worked out with every call, since the bounds can change while the texture, and so its
    // measured size, stays the same.
    const TextureRect_t rect =
        TextureBoundsToRect(eye.bounds, eye.unMeasuredWidth, eye.unMeasuredHeight);
    *punWidth = rect.GetWidth();
    *punHeight = rect.GetHeight();
    return *punWidth > 0 && *punHeight > 0;
}
