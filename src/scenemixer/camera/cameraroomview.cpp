/*
 * Takes raw camera frames from a block queue, turns them into pictures in a ring of slots, and
 * tells clients through a shared service block how far it has got. UpdateFrame fetches the newest
 * block and ProcessFrame checks, decodes and submits it; PublishCompletedFrames later moves the
 * completed count on as the GPU finishes. Users acquire and release the stream: the first one
 * starts or resumes it, and the last one to go pauses or stops it. The mutex covers the users, the
 * state of the run and the service block, and is not held while frames are decoded and drawn.
 */
#include "scenemixer/camera/cameraroomview.h"

#include "scenemixer/passes/passsupport.h"
#include "tandril/blockqueue.h"
#include "tandril/chaperonesetup.h"
#include "tandril/internal/trackedcamerainternal.h"
#include "tandril/propertyaccessor.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <stb_image.h>

using namespace vr;

namespace {

constexpr TrackedDeviceIndex_t k_unHeadset = k_unTrackedDeviceIndex_Hmd;

// The cast comes before the division, so that fractions of a second survive.
double TicksToSeconds(uint64_t ulTicks) {
    return static_cast<double>(ulTicks) / os::k_nTicksPerSecond;
}

} // namespace

// Users of the stream

bool CCameraRoomView::AcquireCameraStream(uint64_t ulUser) {
    // 0 cannot be a user, because it marks a free place in the service block.
    if (!m_bReady || ulUser == 0)
        return false;
    const std::scoped_lock lock(m_mutex);
    const bool bListed = m_users.IsListed(ulUser);
    // A user that is not listed needs a place in the service block first; without one it is not
    // activated.
    if (!bListed && !RegisterClient(ulUser))
        return false;
    m_users.Activate(ulUser);
    if (m_bStreamRunning || StartStream())
        return true;
    // A failed start is undone, so that neither a place nor an active user is left behind. A
    // listed user took no place here and has none to give back.
    if (!bListed)
        UnregisterClient(ulUser);
    m_users.Deactivate(ulUser);
    return false;
}

/// A client gets a place among the service's users, which it checks its handle against.
bool CCameraRoomView::RegisterClient(uint64_t ulUser) {
    // The service is opened for the first client that needs a place, together with the slots'
    // shared textures.
    if (!m_service.IsOpen() &&
        (!m_service.Init(ECameraStreamRole::Server, 0) || !PublishSlotTextures()))
        return false;
    const auto block = m_service.Lock();
    if (!block)
        return false;
    auto& userIds = m_service.GetBlock()->rulUserIds;
    // When no place holds 0, all are taken and the client is turned away.
    const auto free = std::ranges::find(userIds, uint64_t{0});
    if (free == userIds.end())
        return false;
    *free = ulUser;
    return true;
}

// Clears each place that holds the user, so one that registered twice leaves nothing behind. A
// user without a place changes nothing.
void CCameraRoomView::UnregisterClient(uint64_t ulUser) {
    if (!m_service.IsOpen())
        return;
    // Without the lock, the place stays taken, as by a client that went without giving it back.
    if (const auto block = m_service.Lock())
        std::ranges::replace(m_service.GetBlock()->rulUserIds, ulUser, uint64_t{0});
}

void CCameraRoomView::RefreshCollisionBounds() {
    // The lock lasts only for this if statement, so the calls to the chaperone below run without
    // the mutex.
    if (const std::scoped_lock lock(m_mutex); !m_bRoomViewSupported || !m_bStreamRunning)
        return;
    IVRChaperoneSetup* pSetup = vr_internal::VRChaperoneSetup();
    if (!pSetup)
        return;
    // Asked without a buffer, it only gives the count.
    uint32_t unCount = 0;
    pSetup->GetLiveCollisionBoundsInfo(nullptr, &unCount);
    m_collisionBounds.resize(unCount);
    if (unCount > 0 && !pSetup->GetLiveCollisionBoundsInfo(m_collisionBounds.data(), &unCount))
        unCount = 0;
    // The bounds can change between the two calls, so the list is cut to what the second one
    // reported: if 12 were announced and 10 filled in, 10 stay. A failed second call leaves the
    // list empty.
    m_collisionBounds.resize(unCount);
    LogInfo("Caching collision bounds for camera roomview. Found %d quads.\n",
            static_cast<int>(unCount));
}

// Called with the mutex held. A stream that is already active is taken over, and resumed if it is
// paused; if resuming fails, the code goes on to a fresh start.
bool CCameraRoomView::StartStream() {
    ResetRun();
    bool bActive = false, bPaused = false;
    float flElapsed = 0;
    if (m_pCameraInternal->IsVideoStreamActive(k_unHeadset, &bActive, &bPaused, &flElapsed) ==
            VRTrackedCameraError_None &&
        bActive) {
        if (!bPaused ||
            m_pCameraInternal->ResumeVideoStream(k_unHeadset) == VRTrackedCameraError_None) {
            m_bStreamRunning = true;
            return true;
        }
    }
    // The camera must be enabled before its stream can start, so a failure of the first call skips
    // the second.
    m_bStreamRunning =
        m_pCameraInternal->Enable(k_unHeadset, true) == VRTrackedCameraError_None &&
        m_pCameraInternal->StartVideoStream(k_unHeadset) == VRTrackedCameraError_None;
    return m_bStreamRunning;
}

// False means that the camera is not ready, or that the user was not active while the stream runs.
// With the stream at rest, the answer is true for any user.
bool CCameraRoomView::ReleaseCameraStream(uint64_t ulUser) {
    if (!m_bReady)
        return false;
    const std::scoped_lock lock(m_mutex);
    const bool bWasActive = m_users.Deactivate(ulUser);
    UnregisterClient(ulUser);
    if (!m_bStreamRunning)
        return true;
    // Another user keeps the stream running; this one has let go all the same.
    if (!bWasActive || m_users.IsAnyActive())
        return bWasActive;

    bool bActive = false, bPaused = false;
    float flElapsed = 0;
    // Pausing comes first, which lets StartStream resume the stream later; it is stopped only when
    // pausing fails. A stream that is inactive or paused already is left alone.
    if (m_pCameraInternal->IsVideoStreamActive(k_unHeadset, &bActive, &bPaused, &flElapsed) ==
            VRTrackedCameraError_None &&
        bActive && !bPaused &&
        m_pCameraInternal->PauseVideoStream(k_unHeadset) != VRTrackedCameraError_None)
        m_pCameraInternal->StopVideoStream(k_unHeadset);
    m_bStreamRunning = false;
    ResetRun();
    return true;
}

// A first frame time of 0 means that no frame of this run has arrived; UpdateFrame sets it with
// the next one. Both callers here hold the mutex.
void CCameraRoomView::ResetRun() {
    m_flLatestFrameAge = 0;
    m_flFirstFrameTime = m_flLastFrameTime = 0;
    m_unLastFrameTimeMs = 0;
}

// Frames

bool CCameraRoomView::UpdateFrame() {
    if (!m_pCameraInternal)
        return false;
    if (m_bIOBuffers) {
        bool bActive = false;
        {
            const std::scoped_lock lock(m_mutex);
            bActive = m_users.IsActive(CameraStreamUser_IOBuffers);
        }
        // AcquireCameraStream takes the mutex itself, so the check above has let go of it by now.
        // The result needs no look: a failed attempt leaves the user inactive, and the next call
        // tries again.
        if (!bActive)
            AcquireCameraStream(CameraStreamUser_IOBuffers);
    }
    if (!m_ulRawFrames)
        return false;
    PropertyContainerHandle_t ulBlock = 0;
    const void* pData = nullptr;
    if (m_pQueues->AcquireReadBlock(m_ulRawFrames, &ulBlock, &pData, BlockQueueRead_Newest) !=
            BlockQueueError_None ||
        !pData)
        return false;

    const CPathAccessor paths(vr_internal::VRPaths());
    const uint64_t ulSequence = paths.Get<uint64_t>(ulBlock, k_pchRawFrameSequencePath);
    // The newest block can be one that was handled already, as long as the driver has written no
    // other. The sequence tells, and the block is given back untouched.
    if (ulSequence == m_ulLastSequence) {
        m_pQueues->ReleaseReadBlock(m_ulRawFrames, ulBlock);
        return false;
    }
    // Noted before the frame is processed, so a frame that gets dropped is not tried again. Decode
    // also reads it for its trace messages.
    m_ulLastSequence = ulSequence;
    {
        const std::scoped_lock lock(m_mutex);
        m_flLastFrameTime = GetSecondsSinceStart();
        m_unLastFrameTimeMs = static_cast<uint32_t>(m_flLastFrameTime * 1000);
        if (m_flFirstFrameTime == 0)
            m_flFirstFrameTime = m_flLastFrameTime;
    }
    ProcessFrame({ulBlock, static_cast<const uint8_t*>(pData)}, ulSequence);
    // Decoding reads straight from the block's memory, so the block can be given back only now.
    m_pQueues->ReleaseReadBlock(m_ulRawFrames, ulBlock);
    UpdateDepthMesh();
    // Tells that a new frame came in, even if ProcessFrame dropped it.
    return true;
}

void CCameraRoomView::ProcessFrame(const RawBlock_t& block, uint64_t ulSequence) {
    if (!m_bReady || !m_shape)
        return;
    const CPathAccessor paths(vr_internal::VRPaths());
    // A negative size becomes a very large one, -1 for instance 4294967295, so the check below
    // meets it as too large and not as small.
    const auto unFrameSize =
        static_cast<uint32_t>(paths.Get<int32_t>(block.ulBlock, k_pchRawFrameSizePath));
    EtwWriteStringF("[Compositor] Camera Work Start (%d)", static_cast<int>(ulSequence));
    // The driver is another process: a size that does not fit its block, or the format, would
    // have us read past the frame.
    if (!IsCameraFrameSizeValid(*m_shape, unFrameSize, m_ulBlockDataSize)) {
        // Only the first of a run of dropped frames is logged; a frame that decodes clears the
        // flag again. The JPEG path shares the flag.
        if (!std::exchange(m_bDroppingFrames, true)) {
            LogInfo("Dropping camera frames from %llu on, of %u bytes (%llu expected, %llu in a "
                    "block)\n",
                    static_cast<unsigned long long>(ulSequence), unFrameSize,
                    static_cast<unsigned long long>(m_shape->ulFrameSize),
                    static_cast<unsigned long long>(m_ulBlockDataSize));
        }
        return;
    }

    // The slots are made with the first frame: a camera that nobody streams holds none.
    if (!m_edgeFiltered && !CreateSlots()) {
        // With m_bReady false, later frames and new users are turned away at once, instead of
        // trying to make the slots again.
        m_bReady = false;
        return;
    }
    // Frame n lies in slot n modulo the slot count, and the other methods find it by the same
    // rule. The count goes up only after a successful decode, so a dropped frame leaves its slot
    // to the next one.
    Slot_t& slot = m_slots[m_unSubmittedFrames % k_unSlotCount];
    // The record and the matrices are built aside and reach the slot only after the decode, so a
    // failed one does not leave the slot with another frame's data.
    CameraFrameRecord_t record{};
    FillRecord(record, block.ulBlock, ulSequence, unFrameSize);
    std::array<HmdMatrix44_t, 4> matrices{};
    for (uint32_t unCamera = 0; unCamera < m_unCameraCount; ++unCamera)
        matrices[unCamera] = ComputeCameraTextureMatrix(record, unCamera);
    const std::span<const uint8_t> frame(block.pData, unFrameSize);
    if (!Decode(slot, frame))
        return;
    m_bDroppingFrames = false;

    ++m_unSubmittedFrames;
    slot.record = record;
    slot.cameraTextureMatrices = matrices;
    bool bUndistort = false, bRoomView = false;
    {
        const std::scoped_lock lock(m_mutex);
        // The users are read under the mutex into two flags, so that the drawing below can do
        // without it.
        m_flLatestFrameAge = record.flAgeSeconds;
        bUndistort = m_users.IsActive(CameraStreamUser_PictureInPicture) ||
                     m_users.IsActive(CameraStreamUser_IOBuffers) ||
                     m_users.IsActive(CameraStreamUser_VideoCaptureQuads) ||
                     m_users.IsAnyClientActive();
        bRoomView = m_users.IsActive(CameraStreamUser_RoomView);
    }
    // Without such a user, the slot's undistorted texture keeps what it held before.
    if (bUndistort)
        Undistort(slot);
    EtwWriteString("[Compositor] Camera Query Start");
    // Issued after the decode and the undistortion, so that a finished query means both pictures
    // are done. The edge filter below comes later and is not covered by it.
    m_renderer.IssueEventQuery(slot.query);
    if (bRoomView) {
        DrawFullViewport(m_edgeFiltered, "Cam: Edge Filter", VS_TrackedCameraEdgefilter,
                         PS_TrackedCameraEdgefilter, {slot.decoded}, {m_edgeFilterSampler},
                         MakeViewport(m_unWidth, m_unHeight));
    }
    PublishSubmitted(slot);
}

void CCameraRoomView::FillRecord(CameraFrameRecord_t& record, PropertyContainerHandle_t ulBlock,
                                 uint64_t ulSequence, uint32_t unFrameSize) {
    const CPathAccessor paths(vr_internal::VRPaths());
    record.unStreamFormat = m_unStreamFormat;
    record.unWidth = m_unWidth;
    record.unHeight = m_unHeight;
    record.unDataSize = unFrameSize;
    // The sequence is cut to its low 32 bits here, while UpdateFrame compares all 64.
    record.unFrameSequence = static_cast<uint32_t>(ulSequence);
    record.flElapsedTime = paths.Get<double>(ulBlock, k_pchRawFrameElapsedTimePath);
    record.flDeliveryRate = paths.Get<double>(ulBlock, k_pchRawFrameDeliveryRatePath);
    record.flFrameTimeMonotonic = paths.Get<double>(ulBlock, k_pchRawFrameTimePath);
    record.ulServerTimeTicks = paths.Get<uint64_t>(ulBlock, k_pchRawFrameServerTicksPath);
    // The pose starts out invalid and stays so on both early returns and when the headset has no
    // valid pose.
    record.pose = {.eTrackingResult = TrackingResult_Uninitialized, .bPoseIsValid = false};
    if (record.ulServerTimeTicks == 0)
        return;
    // The age is negative for a frame from the past: taken at 10.00 s and handled at 10.02 s, it
    // is -0.02. As the prediction time below, that asks for the headset's pose when the frame was
    // taken.
    record.flAgeSeconds = TicksToSeconds(record.ulServerTimeTicks) - GetSecondsSinceStart();
    // Exactly 0 counts as no age, and the frame then goes without a pose.
    if (record.flAgeSeconds == 0)
        return;
    TrackedDevicePose_t headset{};
    m_pSystem->GetDeviceToAbsoluteTrackingPose(
        TrackingUniverseRaw, static_cast<float>(record.flAgeSeconds), &headset, 1);
    if (headset.bPoseIsValid) {
        // What the record holds is the pose of the first camera, not of the headset, as the
        // headset's pose is multiplied by the camera's place on it.
        record.pose = headset;
        record.pose.xfDeviceToAbsoluteTracking =
            headset.xfDeviceToAbsoluteTracking * m_headsetCameraToHead;
    }
}

// Builds the matrix that takes a point in standing space to a camera's texture: the camera's pose
// is inverted into a view, then the texture projection is applied. Without a valid pose the view
// stays the identity, and the projection stands alone.
HmdMatrix44_t CCameraRoomView::ComputeCameraTextureMatrix(const CameraFrameRecord_t& record,
                                                          uint32_t unCamera) const {
    HmdMatrix44_t view = k_identityMatrix44;
    if (record.pose.bPoseIsValid) {
        HmdMatrix34_t xfCamera = m_pSystem->GetRawZeroPoseToStandingAbsoluteTrackingPose() *
                                 record.pose.xfDeviceToAbsoluteTracking;
        // The record's pose belongs to camera 0. For another camera, the way leads from camera 0
        // back to the head by the inverse, and from there to the other camera.
        if (unCamera != 0)
            xfCamera =
                xfCamera * Matrix34_InvertRigid(m_cameraToHead[0]) * m_cameraToHead[unCamera];
        view = Matrix34_InvertRigidTo44(xfCamera);
    }
    return m_textureProjections[unCamera] * view;
}

// Fills the slot's decoded texture in the way the shape names. UpdateTexture gets a pointer and no
// length, so the frame must have passed the size check in ProcessFrame.
bool CCameraRoomView::Decode(Slot_t& slot, std::span<const uint8_t> frame) {
    const Viewport_t full = MakeViewport(m_unWidth, m_unHeight);
    const int nSequence = static_cast<int>(m_ulLastSequence);
    switch (m_shape->eDecode) {
    case ECameraDecode::NV12:
        m_renderer.UpdateTexture(m_native, frame.data());
        EtwWriteStringF("[Compositor] Camera Frame Uploaded (%d)", nSequence);
        DrawFullViewport(slot.decoded, "Cam: NV12 Decode", VS_TrackedCamera, PS_TrackedCamera,
                         {m_native}, {m_decodeSampler}, full);
        return true;
    case ECameraDecode::NV12Pair: {
        const float flHalf = m_unHeight / 2.0f;
        m_renderer.UpdateTexture(m_native, frame.data());
        EtwWriteStringF("[Compositor] Camera Frame Uploaded (%d)", nSequence);
        DrawFullViewport(slot.decoded, "Cam: NV12_2 L-Decode", VS_TrackedCamera, PS_TrackedCamera,
                         {m_native}, {m_decodeSampler}, {0, 0, full.flWidth, flHalf});
        // Both images go through the same native texture, so the first must be drawn before the
        // second is uploaded. The second starts half way through the bytes, at 230400 of 460800
        // for 640x480, and is drawn into the lower half of the target.
        m_renderer.UpdateTexture(m_native, frame.data() + frame.size() / 2);
        DrawFullViewport(slot.decoded, "Cam: NV12_2 R-Decode", VS_TrackedCamera, PS_TrackedCamera,
                         {m_native}, {m_decodeSampler}, {0, flHalf, full.flWidth, flHalf});
        return true;
    }
    case ECameraDecode::YUYV:
        m_renderer.UpdateTexture(m_native, frame.data());
        EtwWriteStringF("[Compositor] Camera Frame Uploaded (%d)", nSequence);
        EtwWriteStringF("[Compositor] Camera Convert Begin (GPU) (%d)", nSequence);
        DrawFullViewport(slot.decoded, "Cam: YUY16 Decode", VS_TrackedCamera, PS_TrackedCamera,
                         {m_native, m_gammaTable}, {m_decodeSampler, m_gammaSampler}, full);
        EtwWriteStringF("[Compositor] Camera Convert End (GPU) (%d)", nSequence);
        return true;
    case ECameraDecode::Direct:
        // The bytes have the layout of the decoded texture already, so nothing is drawn.
        m_renderer.UpdateTexture(slot.decoded, frame.data());
        return true;
    case ECameraDecode::JPEG:
        return DecodeJPEG(slot, frame);
    }
    return false;
}

bool CCameraRoomView::DecodeJPEG(Slot_t& slot, std::span<const uint8_t> frame) {
    EtwWriteString("[Compositor] MJPG Camera Convert Begin (CPU)");
    int nWidth = 0, nHeight = 0, nChannels = 0;
    // Asking for four channels gives RGBA whatever the image itself holds.
    stbi_uc* pPixels = stbi_load_from_memory(frame.data(), static_cast<int>(frame.size()), &nWidth,
                                             &nHeight, &nChannels, 4);
    // The size in the JPEG data is the sender's word. The copy below takes as many bytes as
    // m_jpegPixels holds, so a smaller image would be read past its end.
    const bool bFits = pPixels && static_cast<uint32_t>(nWidth) == m_unWidth &&
                       static_cast<uint32_t>(nHeight) == m_unHeight;
    if (bFits) {
        std::copy_n(pPixels, m_jpegPixels.size(), m_jpegPixels.begin());
        m_renderer.UpdateTexture(slot.decoded, m_jpegPixels.data());
    } else if (!std::exchange(m_bDroppingFrames, true)) {
        LogInfo("Dropping camera frames whose JPEG image is not %ux%u\n", m_unWidth, m_unHeight);
    }
    // Reached on both paths; freeing the null of a failed load does nothing.
    stbi_image_free(pPixels);
    EtwWriteString("[Compositor] MJPG Camera Convert End (CPU)");
    return bFits;
}

void CCameraRoomView::DrawFullViewport(IVRRenderer::Texture* pTarget, const char* pchName,
                                       EVertexShader eVertexShader, EPixelShader ePixelShader,
                                       std::initializer_list<IVRRenderer::Texture*> textures,
                                       std::initializer_list<IVRRenderer::Sampler*> samplers,
                                       const Viewport_t& viewport) {
    DrawDesc draw{.ePrimitiveTopology = PrimitiveTopology_TriangleStrip,
                  .pBlendState = m_opaqueBlend,
                  .pRasterizerState = m_noCullRasterizer,
                  .eVertexShader = eVertexShader,
                  .ePixelShader = ePixelShader,
                  .pVSConstantBuffers = {m_constantBuffer},
                  .pPSConstantBuffers = {m_constantBuffer},
                  .pVertexBuffer = m_fullViewportQuad,
                  .unVertexStride = 5 * sizeof(float),
                  .unCount = 4};
    // A texture's or sampler's place in the list is the index at which the draw binds it, so the
    // order must match what the pixel shader expects.
    std::ranges::copy(textures, draw.pTextures.begin());
    std::ranges::copy(samplers, draw.pSamplers.begin());
    m_renderer.SetRenderTarget(pTarget, nullptr, viewport);
    m_renderer.Draw(draw, pchName);
}

void CCameraRoomView::Undistort(Slot_t& slot) {
    EtwWriteString("[Compositor] Camera PIP");
    DrawFullViewport(slot.undistorted, "Cam: Undistort", VS_TrackedCameraUndistort,
                     PS_TrackedCameraUndistort, {slot.decoded, m_undistortionMap},
                     {m_undistortSampler},
                     MakeViewport(m_unUndistortedWidth, m_unUndistortedHeight));
}

void CCameraRoomView::PublishSubmitted(const Slot_t& slot) {
    const std::scoped_lock lock(m_mutex);
    if (!m_service.IsOpen())
        return;
    // A client that keeps the lock misses this frame; the next one is published whole.
    const auto block = m_service.Lock();
    if (!block)
        return;
    TrackedCameraExternalServiceBlock_t& service = *m_service.GetBlock();
    // ProcessFrame has raised the count already, so the newest frame is one below it: with a count
    // of 8, this is frame 7. Record and count change under one lock, so a client that takes it
    // sees them match.
    service.frames[(m_unSubmittedFrames - 1) % k_unSlotCount] = slot.record;
    service.unSubmittedFrameCount = m_unSubmittedFrames;
}

void CCameraRoomView::PublishCompletedFrames() {
    if (!m_bReady)
        return;
    const uint32_t unBefore = m_unCompletedFrames;
    // m_unCompletedFrames is the number of the newest finished frame, so with 5 submitted it can
    // reach 4. Frames are finished in order: the loop stops at the first query that is still
    // pending.
    while (m_unCompletedFrames + 1 < m_unSubmittedFrames &&
           m_renderer.IsEventQueryDone(m_slots[(m_unCompletedFrames + 1) % k_unSlotCount].query)) {
        EtwWriteString("[Compositor] Camera Query End");
        if (m_bIOBuffers)
            WriteIOBuffers(m_slots[(m_unCompletedFrames + 1) % k_unSlotCount]);
        ++m_unCompletedFrames;
    }
    // With nothing newly finished, neither lock is taken.
    if (m_unCompletedFrames == unBefore)
        return;
    const std::scoped_lock lock(m_mutex);
    if (!m_service.IsOpen())
        return;
    // The count is whole, so a later one that gets the lock makes good one that did not.
    if (const auto block = m_service.Lock())
        m_service.GetBlock()->unCompletedFrameCount = m_unCompletedFrames;
}

bool CCameraRoomView::IsCameraReady(bool* pbRoomViewSupported) const {
    if (pbRoomViewSupported)
        *pbRoomViewSupported = m_bRoomViewSupported;
    return m_bReady;
}

SharedTextureHandle_t CCameraRoomView::GetCameraTexture(bool bUndistorted,
                                                        VRTextureBounds_t* pBounds) const {
    if (pBounds) {
        // The share to cut from each side to leave the camera's own size in the middle: 800
        // against 640 gives 160 * 0.5 / 800 = 0.1, so the bounds run from 0.1 to 0.9. An
        // undistorted picture that is no larger is not cropped.
        const auto crop = [](uint32_t unFull, uint32_t unOwn) {
            return unFull > unOwn ? (unFull - unOwn) * 0.5f / unFull : 0.0f;
        };
        const float u = crop(m_unUndistortedWidth, m_unWidth);
        const float v = crop(m_unUndistortedHeight, m_unHeight);
        *pBounds = bUndistorted ? VRTextureBounds_t{u, v, 1 - u, 1 - v} : k_fullTextureBounds;
    }
    // Read once, so that the test for 0 and the choice of the slot use the same number. Until a
    // frame has completed, the handle is 0, though the bounds are filled in already.
    const uint32_t unCompleted = m_unCompletedFrames;
    if (!m_bReady || unCompleted == 0)
        return 0;
    const Slot_t& slot = m_slots[unCompleted % k_unSlotCount];
    return bUndistorted ? slot.ulUndistorted : slot.ulDecoded;
}

// The draws here bind this buffer for both shader stages, so a change to m_constants reaches them
// only after this call.
void CCameraRoomView::UploadConstants() {
    m_renderer.UpdateConstantBuffer(m_constantBuffer, &m_constants);
}
