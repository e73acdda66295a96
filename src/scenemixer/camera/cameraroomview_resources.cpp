// Setting up the camera: its description, the GPU objects and the firmware check.

#include "scenemixer/camera/cameraroomview.h"

#include "scenemixer/camera/roomviewgeometry.h"
#include "scenemixer/passes/passsupport.h"
#include "tandril/blockqueue.h"
#include "tandril/internal/trackedcamerainternal.h"
#include "tandril/propertyaccessor.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"
#include "vrcore/log.h"

using namespace vr;

namespace {

constexpr float k_flProjectionNear = 0.1f;
constexpr float k_flProjectionFar = 1000;
// Compared as a whole value, so a layout with any further bit set counts as neither of these two.
constexpr int32_t k_nTwoSideBySide = CameraFrameLayout_Stereo | CameraFrameLayout_SideBySide;
constexpr int32_t k_nTwoStacked = CameraFrameLayout_Stereo | CameraFrameLayout_Stacked;
constexpr std::array<float, 4> k_opaqueBlack{0, 0, 0, 1};

/// Each of x, y, u, v and an unused float, as a strip over the whole viewport.
constexpr float k_fullViewportQuad[] = {-1, 1,  0, 0, 0, 1, 1,  1, 0, 0,
                                        -1, -1, 0, 1, 0, 1, -1, 1, 1, 0};
constexpr uint32_t k_unQuadStride = 5 * sizeof(float);

/// Clip space to texture space, after the projection: x' = (x + w) / 2, y' = (w - y) / 2.
constexpr HmdMatrix44_t k_clipToTexture{
    {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Returns false so that a caller can log and give up in one statement.
bool Fail(const char* pchMessage) {
    LogInfo("%s", pchMessage);
    return false;
}

// Gives an empty optional when the headset has no such value. Callers that must tell why pass
// peError; the others fall back on a default.
template <typename T>
std::optional<T> ReadHeadsetProperty(ETrackedDeviceProperty eProperty,
                                     ETrackedPropertyError* peError = nullptr) {
    const CPropertyAccessor properties(vr_internal::VRProperties());
    return properties.TryGet<T>(
        properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd), eProperty,
        peError);
}

} // namespace

// Shutdown may already have run after a failed start, so it has to bear being run again.
CCameraRoomView::~CCameraRoomView() {
    Shutdown();
}

// The first half of the start: finds the camera, reads its description and sets the undistortion
// map being read on another thread. FinishInit then makes the GPU objects. The flag stays true
// when a later step fails, which lets the caller tell a missing camera from one that could not be
// set up.
bool CCameraRoomView::BeginInit(bool* pbHasCamera) {
    *pbHasCamera = false;
    m_pCamera =
        static_cast<IVRTrackedCamera*>(VR_GetGenericInterface(IVRTrackedCamera_Version, nullptr));
    m_pCameraInternal = vr_internal::VRTrackedCameraInternal();
    bool bHasCamera = false;
    if (!m_pCamera || !m_pCameraInternal ||
        m_pCamera->HasCamera(k_unTrackedDeviceIndex_Hmd, &bHasCamera) !=
            VRTrackedCameraError_None ||
        !bHasCamera)
        return false;
    *pbHasCamera = true;

    m_pSystem = vr_internal::VRSystem();
    m_pQueues = vr_internal::VRBlockQueue();
    if (!m_pSystem || !m_pQueues || !vr_internal::VRSettings() || !vr_internal::VRProperties())
        return false;
    if (!ReadCameraDescription())
        return false;
    // The settings are read for a pair of cameras side by side; any other arrangement keeps the
    // mode flags as they were.
    if (m_unCameraCount == 2 && m_nFrameLayout == k_nTwoSideBySide)
        ReadCameraSettings();
    // Cleans up here because the queue may be connected by the time a step fails.
    if (!ReadStaticDescription()) {
        Shutdown();
        return Fail("Tracked Camera: Failed to create static GPU resources.\n");
    }
    return true;
}

// The second half of the start, to be called after BeginInit has succeeded. It returns true even
// if the firmware check or the dome fails: the camera stays usable, and Render then declines to
// draw the dome.
bool CCameraRoomView::FinishInit() {
    if (!CreateStaticResources()) {
        Shutdown();
        return Fail("Tracked Camera: Failed to create static GPU resources.\n");
    }
    CheckFirmware();
    if (m_bRoomViewSupported)
        CreateDefaultGeometry();
    return true;
}

// Fills in the camera count, their poses on the head, the frame layout and the stream format. The
// first three are required; a missing format is let pass.
bool CCameraRoomView::ReadCameraDescription() {
    ETrackedPropertyError eError = TrackedProp_Success;
    const int32_t nCameras =
        ReadHeadsetProperty<int32_t>(Prop_NumCameras_Int32, &eError).value_or(0);
    // The count bounds the loops over per-camera arrays, so a value outside 1 to 4 ends the setup
    // here.
    if (eError != TrackedProp_Success || nCameras < 1 || nCameras > 4) {
        LogInfo("Tracked Camera: Unexpected or not-specified number of cameras "
                "(propertyError=%d, %d).\n",
                eError, nCameras);
        return false;
    }
    m_unCameraCount = static_cast<uint32_t>(nCameras);

    const CPropertyAccessor properties(vr_internal::VRProperties());
    const std::vector<HmdMatrix34_t> transforms = properties.GetArray<HmdMatrix34_t>(
        properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd),
        Prop_CameraToHeadTransforms_Matrix34_Array, &eError);
    // A shorter array would make the copy below read past its end. Surplus transforms are ignored.
    if (eError != TrackedProp_Success || transforms.size() < m_unCameraCount) {
        return Fail("Tracked Camera: Invalid or missing "
                    "vr::Prop_CameraToHeadTransforms_Matrix34_Array data\n");
    }
    std::copy_n(transforms.begin(), m_unCameraCount, m_cameraToHead.begin());

    const auto nLayout = ReadHeadsetProperty<int32_t>(Prop_CameraFrameLayout_Int32, &eError);
    if (eError != TrackedProp_Success || !nLayout) {
        LogInfo("Tracked Camera: Unexpected or not-specified camera frame layout "
                "(propertyError=%d).\n",
                eError);
        return false;
    }
    m_nFrameLayout = *nLayout;
    // A first value, which ReadStaticDescription replaces with the format given by the frame
    // queue.
    if (const auto nFormat = ReadHeadsetProperty<int32_t>(Prop_CameraStreamFormat_Int32))
        m_unStreamFormat = static_cast<uint32_t>(*nFormat);
    return true;
}

// Settles the modes so that one at most is left on: preserving YUYV beats MJPEG, and MJPEG beats
// raw. With all three enabled, just m_bPreserveYUYV remains true.
void CCameraRoomView::ReadCameraSettings() {
    m_bRawMode = vr_internal::VRSettings()->GetBool("camera", "enableRawMode");
    m_bMJPEGMode = vr_internal::VRSettings()->GetBool("camera", "enableMJPEGMode");
    m_bPreserveYUYV = vr_internal::VRSettings()->GetBool("camera", "preserveYUYV");
    if (m_bMJPEGMode)
        m_bRawMode = false;
    if (m_bPreserveYUYV)
        m_bMJPEGMode = m_bRawMode = false;
    m_bIOBuffers = vr_internal::VRSettings()->GetBool("camera", "enableIOBuffers");
}

// Reads what the GPU objects will be sized by. The queue has to be connected first, since the
// frame's height, width, format and block size are read from its handle.
bool CCameraRoomView::ReadStaticDescription() {
    LogInfo("Creating static resources for tracked camera\n");
    if (m_pQueues->ConnectQueue(&m_ulRawFrames, k_pchRawFrameQueuePath) != BlockQueueError_None) {
        // Leaves no handle behind that could be taken for a connected queue.
        m_ulRawFrames = 0;
        return Fail("Error connecting to camera block queue\n");
    }
    const CPathAccessor paths(vr_internal::VRPaths());
    m_unHeight = static_cast<uint32_t>(paths.Get<int32_t>(m_ulRawFrames, k_pchRawFrameHeightPath));
    m_unWidth = static_cast<uint32_t>(paths.Get<int32_t>(m_ulRawFrames, k_pchRawFrameWidthPath));
    m_unStreamFormat =
        static_cast<uint32_t>(paths.Get<int32_t>(m_ulRawFrames, k_pchRawFrameFormatPath));
    m_ulBlockDataSize = paths.Get<uint64_t>(m_ulRawFrames, k_pchBlockQueueDataSizePath);

    if (m_pCameraInternal->GetFrameBounds(
            k_unTrackedDeviceIndex_Hmd, CameraFrameType_UndistortedFull, nullptr, nullptr,
            &m_unUndistortedWidth, &m_unUndistortedHeight, nullptr) != VRTrackedCameraError_None)
        return Fail("Failed to get tracked camera recommended undistortion dimensions\n");
    if (!ReadProjections())
        return false;
    // Started last, because the thread reads the undistorted size and the frame layout without a
    // lock. Those members must not change until CreateUndistortionMap has taken the result or
    // Shutdown has waited for it.
    m_undistortionMapRows =
        std::async(std::launch::async, &CCameraRoomView::ReadUndistortionMap, this);
    return true;
}

// Makes the objects that do not depend on a slot. The order counts: the undistortion map supplies
// the map size for the constants, CreateTextures adds the native size to them, and the upload
// comes after both.
bool CCameraRoomView::CreateStaticResources() {
    const std::array<uint16_t, 256> gammaTable = MakeYUYVGammaTable();
    m_gammaTable =
        MakeTexture(m_renderer, 256, 1,
                    {.eFormat = TextureFormat_R16, .pchDebugName = "EtronYUYVGammaDecodeTexture"},
                    gammaTable.data());
    if (!m_gammaTable) {
        LogInfo("Failed to create tracked camera YUYV gamma decode texture map!\n");
        return Fail("Error creating YUYVGammaDecodeTexture\n");
    }
    if (!CreateUndistortionMap())
        return Fail("Error creating UndistortionMapTexture\n");
    if (!CreateStates())
        return false;

    // Assigning the whole structure resets the members not named here, so the matrices and
    // nativeSize are set afterwards. The map texel values are a scale and an offset onto texel
    // centres: for a map 100 wide, u * 0.99 + 0.005 takes 0 to 0.005 and 1 to 0.995.
    m_constants = {.factors = {1, 1, 1, 1, 1, 1, 1, 1},
                   .undistortionMapTexel = {(m_unMapWidth - 1.0f) / m_unMapWidth,
                                            (m_unMapHeight - 1.0f) / m_unMapHeight,
                                            0.5f / m_unMapWidth, 0.5f / m_unMapHeight},
                   .frameTexelSize = {1.0f / m_unWidth, 1.0f / m_unHeight},
                   .unStreamFormat = m_unStreamFormat,
                   .unFrameLayout = static_cast<uint32_t>(m_nFrameLayout),
                   .color = {1, 1, 1, 1},
                   .uRange = {0, 1},
                   .vRange = {0, 1},
                   .frameSize = {m_unWidth, m_unHeight}};
    m_constants.cameraTextureMatrices.fill(k_identityMatrix44);
    // Tests single bits, unlike the comparisons with the two-camera layouts, so the stereo bit
    // plays no part. A side-by-side width of 1000 gives a texel width of 0.0005.
    if (m_nFrameLayout & CameraFrameLayout_Stacked)
        m_constants.frameTexelSize[1] *= 0.5f;
    else if (m_nFrameLayout & CameraFrameLayout_SideBySide)
        m_constants.frameTexelSize[0] *= 0.5f;
    m_constantBuffer = {m_renderer, m_renderer.CreateConstantBuffer(sizeof(CameraConstants_t))};
    if (!m_constantBuffer) {
        LogInfo("Failed to create tracked camera constant buffer!\n");
        return Fail("Error creating constant buffers\n");
    }
    if (!CreateTextures())
        return false;
    if (m_bIOBuffers && !OpenIOBuffers())
        return false;
    // Waits until CreateTextures has written nativeSize, or the GPU copy would lack it.
    UploadConstants();
    // Without the property the camera is taken to sit at the head's origin, unrotated.
    m_headsetCameraToHead = ReadHeadsetProperty<HmdMatrix34_t>(Prop_CameraToHeadTransform_Matrix34)
                                .value_or(k_identityMatrix34);
    // Set once everything above exists; Shutdown clears it before it releases anything.
    m_bReady = true;
    LogInfo("Created static resources for tracked camera complete\n");
    return true;
}

// Stores for each camera one matrix from camera space straight to texture space, so later steps
// need no separate clip conversion.
bool CCameraRoomView::ReadProjections() {
    for (uint32_t unCamera = 0; unCamera < m_unCameraCount; ++unCamera) {
        HmdMatrix44_t projection = k_identityMatrix44;
        if (m_pCameraInternal->GetProjection(
                k_unTrackedDeviceIndex_Hmd, unCamera, CameraFrameType_UndistortedFull,
                k_flProjectionNear, k_flProjectionFar, &projection) != VRTrackedCameraError_None)
            return Fail("Failed to get tracked camera projection\n");
        // The projection applies first, being on the right. With w at 1, the clip corner (-1, 1)
        // lands on texture (0, 0) and (1, -1) on (1, 1).
        m_textureProjections[unCamera] = k_clipToTexture * projection;
    }
    return true;
}

// Samples the driver's distortion at a quarter of the undistorted size each way and returns two
// floats per texel, row by row. It runs on its own thread and makes no GPU calls; the texture is
// made later from the result. One failed call discards the whole map.
std::optional<std::vector<float>> CCameraRoomView::ReadUndistortionMap() const {
    // Below 8 a quarter would be 1 or 0, and the divisions by W - 1 and H - 1 would fail.
    if (m_unUndistortedWidth < 8 || m_unUndistortedHeight < 8)
        return std::nullopt;
    // CreateUndistortionMap repeats this division for the texture size; the two must agree for the
    // rows to fit.
    const uint32_t W = m_unUndistortedWidth / 4, H = m_unUndistortedHeight / 4;
    const uint32_t unRows = m_nFrameLayout == k_nTwoStacked ? 2 : 1;
    const uint32_t unColumns = m_nFrameLayout == k_nTwoSideBySide ? 2 : 1;
    const uint32_t unSegment = W / unColumns;
    // Widened before multiplying, so the element count is not computed in 32 bits.
    std::vector<float> map(size_t{W} * H * 2, 0.0f);
    std::vector<float> inputU(unSegment), inputV(unSegment), outputU(unSegment), outputV(unSegment);
    for (uint32_t b = 0; b < unRows; ++b) {
        for (uint32_t r = 0; r < H / unRows; ++r) {
            for (uint32_t k = 0; k < unColumns; ++k) {
                for (uint32_t c = 0; c < unSegment; ++c) {
                    // Stretches one camera's segment over the whole input range. With W at 200 and
                    // two columns, c runs to 99 and the last input is 198 / 199, about 0.995.
                    inputU[c] = static_cast<float>(c * unColumns) / (W - 1);
                    inputV[c] = static_cast<float>(r * unRows) / (H - 1);
                }
                // At most one of the two counts is 2, so b + k is the camera's index: 0, then 1
                // for the lower block or the right column.
                if (m_pCameraInternal->GetDistortion(
                        k_unTrackedDeviceIndex_Hmd, b + k, inputU.data(), inputV.data(),
                        outputU.data(), outputV.data(), unSegment) != VRTrackedCameraError_None) {
                    Fail("Failed to get camera distortion coordinates!\n");
                    return std::nullopt;
                }
                // The blocks follow each other without a gap. With two blocks and H at 101, each
                // takes 50 rows and the last row keeps its zeros.
                const size_t unRow = size_t{b} * (H / unRows) + r;
                for (uint32_t c = 0; c < unSegment; ++c) {
                    float* pTexel = &map[(unRow * W + k * unSegment + c) * 2];
                    // Squeezes the camera's own coordinate back into its part of the frame: 0.4 in
                    // the second of two columns becomes 0.2 + 0.5 = 0.7.
                    pTexel[0] = outputU[c] / unColumns + 0.5f * k;
                    pTexel[1] = outputV[c] / unRows + 0.5f * b;
                }
            }
        }
    }
    return map;
}

// Waits for the reading thread and turns its rows into a texture. Taking the result empties the
// future, so a second call fails unless ReadStaticDescription has run again.
bool CCameraRoomView::CreateUndistortionMap() {
    if (!m_undistortionMapRows.valid())
        return false;
    const std::optional<std::vector<float>> map = m_undistortionMapRows.get();
    if (!map)
        return false;
    m_unMapWidth = m_unUndistortedWidth / 4;
    m_unMapHeight = m_unUndistortedHeight / 4;
    m_undistortionMap = MakeTexture(
        m_renderer, m_unMapWidth, m_unMapHeight,
        {.eFormat = TextureFormat_R32G32_Float, .pchDebugName = "TextureCameraUndistortionMap"},
        map->data());
    return m_undistortionMap ? true
                             : Fail("Failed to create tracked camera undistortion texture map!\n");
}

// Makes the samplers, blend states, rasterizer states and the quad, stopping at the first that
// fails. What was made before stays until Shutdown, which FinishInit calls on failure.
bool CCameraRoomView::CreateStates() {
    const auto sampler = [this](COwnedSampler& target, const SamplerDesc& desc,
                                const char* pchFailure) {
        target = {m_renderer, m_renderer.CreateSampler(desc)};
        if (!target) {
            LogInfo("%s", pchFailure);
            LogInfo("Error creating samplers\n");
        }
        return target.Get() != nullptr;
    };
    const SamplerDesc point{.eFilter = Filter_Point};
    const SamplerDesc bilinear{.eFilter = Filter_Linear};
    // Past the frame's edge this yields the border colour, where the edge pixels would otherwise
    // repeat or wrap across the dome.
    const SamplerDesc border{
        .eFilter = Filter_Linear, .eAddressU = AddressMode_Border, .eAddressV = AddressMode_Border};
    // The chain short-circuits, so the log names the one sampler that failed.
    if (!sampler(m_decodeSampler, point, "Failed to create camera decode sampler state!\n") ||
        !sampler(m_undistortSampler, bilinear, "Failed to create undistort sampler state!\n") ||
        !sampler(m_edgeFilterSampler, bilinear, "Failed to create edge filter sampler state!\n") ||
        !sampler(m_roomViewSampler, border, "Failed to create roomview sampler state!\n") ||
        !sampler(m_gammaSampler, point,
                 "Failed to create camera YUYV gamma decode sampler state!\n"))
        return false;

    m_opaqueBlend = {m_renderer, m_renderer.CreateBlendState({})};
    // For the first of the two mesh draws, which is to leave depth and no colour.
    m_depthOnlyBlend = {m_renderer,
                        m_renderer.CreateBlendState({.eWriteMask = ColorWriteMask_None})};
    // Adds the source unscaled and dims what is behind it, which suits colours already multiplied
    // by their alpha. A source of 0.2 at alpha 0.25 over 0.8 gives 0.2 + 0.6 = 0.8.
    m_roomViewBlend = {m_renderer,
                       m_renderer.CreateBlendState({.bBlendEnable = true,
                                                    .eSrcColor = BlendFactor_One,
                                                    .eDstColor = BlendFactor_InvSrcAlpha,
                                                    .eSrcAlpha = BlendFactor_One,
                                                    .eDstAlpha = BlendFactor_InvSrcAlpha})};
    if (!m_opaqueBlend || !m_depthOnlyBlend || !m_roomViewBlend) {
        LogInfo("Failed to create blend state!\n");
        return Fail("Error creating blends\n");
    }
    m_fullViewportQuad = {m_renderer, m_renderer.CreateVertexBuffer(sizeof(k_fullViewportQuad))};
    if (!m_fullViewportQuad)
        return Fail("Failed to create tracked camera vertex buffer!\n");
    m_renderer.UpdateVertexBuffer(m_fullViewportQuad, k_fullViewportQuad);

    m_cwRasterizer = {m_renderer, m_renderer.CreateRasterizerState({.eCullMode = CullMode_Back})};
    if (!m_cwRasterizer)
        return Fail("Failed to create tracked camera rasterizer CW state!\n");
    m_noCullRasterizer = {m_renderer,
                          m_renderer.CreateRasterizerState({.eCullMode = CullMode_None})};
    if (!m_noCullRasterizer)
        return Fail("Failed to create tracked camera rasterizer NoCull state!\n");
    return true;
}

// Derives the frame's shape from the format, size and layout, and makes what decoding needs. An
// empty shape means the format is not supported and ends the setup.
bool CCameraRoomView::CreateTextures() {
    m_shape = DescribeCameraFrames(m_unStreamFormat, m_unWidth, m_unHeight, m_nFrameLayout,
                                   m_bRawMode || m_bPreserveYUYV);
    if (!m_shape) {
        LogInfo("Unsupported camera stream format %d\n", m_unStreamFormat);
        return false;
    }
    m_constants.nativeSize = {m_shape->unNativeWidth, m_shape->unNativeHeight};
    // A native width of 0 means that this format needs no native texture, and m_native stays
    // unset.
    if (m_shape->unNativeWidth != 0) {
        m_native = MakeTexture(
            m_renderer, m_shape->unNativeWidth, m_shape->unNativeHeight,
            {.eFormat = TextureFormat_R8G8B8A8, .pchDebugName = "TextureCameraEncodeNative"});
        if (!m_native)
            return Fail("Failed to create tracked camera render texture\n");
    }
    // Four elements per pixel: a 640 by 480 frame takes 1,228,800.
    if (m_shape->eDecode == ECameraDecode::JPEG)
        m_jpegPixels.resize(size_t{m_unWidth} * m_unHeight * 4);
    return true;
}

// Makes the textures and the query of every slot, then the edge-filtered image. CreateTextures
// must have succeeded before, since m_shape is read unchecked. After a failure the slots made so
// far are kept until Shutdown.
bool CCameraRoomView::CreateSlots() {
    // Clients are handed the slots' handles under it.
    const std::scoped_lock lock(m_mutex);
    // Two-byte formats keep their raw values in an R16 texture; the others are decoded to sRGB
    // colour.
    const bool bTwoBytes = m_shape->unDirectBytesPerPixel == 2;
    const auto create = [this](uint32_t unWidth, uint32_t unHeight, ETextureFormat eFormat,
                               const char* pchName, SharedTextureHandle_t& ulHandle) {
        COwnedTexture texture = MakeTexture(m_renderer, unWidth, unHeight,
                                            {.eFormat = eFormat,
                                             .flags = {.bShareable = true, .bRenderable = true},
                                             .pchDebugName = pchName});
        if (texture) {
            // Cleared so that whoever opens the texture before the first frame finds black rather
            // than undefined contents.
            m_renderer.ClearTexture(texture, k_opaqueBlack.data(), true);
            ulHandle = m_renderer.GetTextureSharedHandle(texture);
        }
        return texture;
    };
    for (uint32_t unSlot = 0; unSlot < k_unSlotCount; ++unSlot) {
        Slot_t& slot = m_slots[unSlot];
        slot.decoded = create(m_unWidth, m_unHeight,
                              bTwoBytes ? TextureFormat_R16 : TextureFormat_R8G8B8A8_SRGB,
                              "TextureCameraDecode", slot.ulDecoded);
        slot.undistorted =
            create(m_unUndistortedWidth, m_unUndistortedHeight, TextureFormat_R8G8B8A8_SRGB,
                   "TextureCameraUndistorted", slot.ulUndistorted);
        if (!slot.decoded || !slot.undistorted) {
            LogInfo("Failed to create tracked camera decoded render texture (%d)\n", unSlot);
            return false;
        }
        slot.query = {m_renderer, m_renderer.CreateEventQuery()};
        if (!slot.query) {
            LogInfo("Failed to create tracked camera event query (%d)\n", unSlot);
            return false;
        }
    }
    // The edge-filtered image goes through the same helper, but its handle is dropped and not
    // published.
    SharedTextureHandle_t ulUnshared = 0;
    m_edgeFiltered = create(m_unWidth, m_unHeight, TextureFormat_R8G8B8A8_SRGB,
                            "TextureCameraEdgeFiltered", ulUnshared);
    if (!m_edgeFiltered)
        return Fail("Failed to create tracked camera render texture\n");
    // A failure here is logged and no more, as the slots still serve this process.
    if (m_service.IsOpen() && !PublishSlotTextures())
        LogInfo("Tracked camera: its clients were not told of its textures\n");
    return true;
}

// Copies the handles of all slots into the block shared with clients. CreateSlots calls it with
// m_mutex held, so the order is m_mutex first, then the block's lock.
bool CCameraRoomView::PublishSlotTextures() {
    // Held until the function returns, so that clients who take the lock do not see a half-written
    // set of handles.
    const auto block = m_service.Lock();
    if (!block)
        return false;
    TrackedCameraExternalServiceBlock_t& service = *m_service.GetBlock();
    for (uint32_t unSlot = 0; unSlot < k_unSlotCount; ++unSlot) {
        service.rulDecodedTextures[unSlot] = m_slots[unSlot].ulDecoded;
        service.rulUndistortedTextures[unSlot] = m_slots[unSlot].ulUndistorted;
    }
    return true;
}

// Allows the room view once all three versions are high enough. The first that is missing or too
// old is logged and ends the check, leaving m_bRoomViewSupported as it was.
void CCameraRoomView::CheckFirmware() {
    struct Check_t {
        ETrackedDeviceProperty eProperty;
        uint64_t ulMinimum;
        const char* pchMessage;
    };
    constexpr Check_t k_checks[] = {
        {Prop_FPGAVersion_Uint64, k_ulRoomViewMinFPGAVersion,
         "Tracked Camera: RoomView disabled due to incompatible FPGA firmware "
         "(propertyError=%d, %llu).\n"},
        {Prop_FirmwareVersion_Uint64, k_ulRoomViewMinHeadsetFirmware,
         "Tracked Camera: RoomView disabled due to incompatible HMD firmware "
         "(propertyError=%d, %llu).\n"},
        {Prop_CameraFirmwareVersion_Uint64, k_ulRoomViewMinCameraFirmware,
         "Tracked Camera: RoomView disabled due to incompatible camera firmware "
         "(propertyError=%d, %llu).\n"},
    };
    for (const Check_t& check : k_checks) {
        ETrackedPropertyError eError = TrackedProp_Success;
        const uint64_t ulVersion =
            ReadHeadsetProperty<uint64_t>(check.eProperty, &eError).value_or(0);
        // A version equal to the minimum passes. A property that cannot be read fails even though
        // its version is logged as 0.
        if (eError != TrackedProp_Success || ulVersion < check.ulMinimum) {
            LogInfo(check.pchMessage, eError, static_cast<unsigned long long>(ulVersion));
            return;
        }
    }
    m_bRoomViewSupported = true;
}

// Builds the dome's buffers. The old ones go first, and the index count is set just when both new
// ones exist, so after a failure it is 0 and Render skips the dome.
bool CCameraRoomView::CreateDefaultGeometry() {
    LogInfo("Creating camera roomview...\n");
    m_domeVertices.Reset();
    m_domeIndices.Reset();
    m_unDomeIndexCount = 0;
    const RoomViewDome_t dome = MakeRoomViewDome();
    // The buffers are sized in bytes, while the draw count below is in indices.
    const auto unIndexBytes = static_cast<uint32_t>(std::span(dome.indices).size_bytes());
    const auto unVertexBytes = static_cast<uint32_t>(std::span(dome.vertices).size_bytes());
    m_domeIndices = {m_renderer, m_renderer.CreateIndexBuffer(unIndexBytes)};
    m_domeVertices = {m_renderer, m_renderer.CreateVertexBuffer(unVertexBytes)};
    const bool bCreated = m_domeIndices && m_domeVertices;
    if (bCreated) {
        m_renderer.UpdateIndexBuffer(m_domeIndices, dome.indices.data());
        m_renderer.UpdateVertexBuffer(m_domeVertices, dome.vertices.data());
        m_unDomeIndexCount = static_cast<uint32_t>(dome.indices.size());
    }
    LogInfo("   Finished creating camera roomview. (%s)\n", bCreated ? "Success" : "Failed");
    return bCreated;
}

// Releases everything in an order that keeps other threads out: the ready flag drops first, then
// the map thread is waited for, then the service closes, and the GPU objects go last.
void CCameraRoomView::Shutdown() {
    m_bReady = false;
    // Its thread reads this object's description.
    if (m_undistortionMapRows.valid())
        m_undistortionMapRows.wait();
    {
        // Taken for the service alone; CreateSlots publishes handles under the same mutex.
        const std::scoped_lock lock(m_mutex);
        m_service.Shutdown();
    }
    CloseIOBuffers();
    // Drops the textures, queries and shared handles of all slots together, so no handle outlives
    // its texture here.
    m_slots = {};
    m_gammaTable.Reset();
    m_undistortionMap.Reset();
    m_native.Reset();
    m_edgeFiltered.Reset();
    m_constantBuffer.Reset();
    for (COwnedSampler* pSampler : {&m_decodeSampler, &m_undistortSampler, &m_edgeFilterSampler,
                                    &m_roomViewSampler, &m_gammaSampler})
        pSampler->Reset();
    m_opaqueBlend.Reset();
    m_depthOnlyBlend.Reset();
    m_roomViewBlend.Reset();
    m_cwRasterizer.Reset();
    m_noCullRasterizer.Reset();
    m_fullViewportQuad.Reset();
    m_domeVertices.Reset();
    m_domeIndices.Reset();
    m_unDomeIndexCount = 0;
}
