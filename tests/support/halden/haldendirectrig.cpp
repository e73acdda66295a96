/*
 * Plays the compositor's side of direct mode: brings up the runtime, a session, a device, the sync
 * texture and two texture sets, then sends frames through them. RenderAndSend fills the images
 * that m_runNext names, Eyes describes those same images as a layer, and SendFrame submits it and
 * fetches the next indexes into m_runNext. The rig holds the sync texture between frames, so
 * RegainSync must succeed between one SendFrame and the next.
 */
#include "support/halden/haldendirectrig.h"

#include "drivers/halden/ovrruntime.h"

#include "vrcommon/math/matrix44.h"

#include "gpu/context.h"
#include "os/clock.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace support {
namespace {

constexpr uint32_t k_unSrgbFormat = 29; ///< R8G8B8A8_UNORM_SRGB

void Require(bool bHolds, const char* pchWhat) {
    if (!bHolds)
        throw std::runtime_error(pchWhat);
}

} // namespace

CHaldenDirectRig::CHaldenDirectRig() {
    Require(m_control.has_value(), "The stand-in runtime's control block did not open");
    // Two eyes of 128 pixels side by side make a panel of 256 by 128. The size is written before
    // the runtime loads, so that it is in place when the session is created.
    Control([](HaldenControl_t& control) {
        control.hmdDesc.resolution = {2 * k_unEyeSide, k_unEyeSide};
    });
    Require(GetOvrRuntime().Load() == OvrSuccess, "The stand-in runtime did not load");
    m_pApi = OvrApi();
    OvrInitParams_t params{};
    Require(m_pApi->ovr_Initialize(&params) == OvrSuccess, "The runtime did not initialise");
    Require(m_state.CreateSession() == vr::VRInitError_None, "The runtime gave no session");
    Require(m_directMode.Init(), "The direct mode did not start");
    m_directMode.SetFrameTiming(k_flFramePeriod, k_flFramePeriod);

    m_pDevice = gpu::CreateDevice();
    Require(m_pDevice != nullptr, "No device for the compositor");
    // One pixel is enough: the rig uses only the texture's keyed mutex and its shared handle,
    // never its colour.
    m_pSyncTexture = m_pDevice->CreateTexture({.unWidth = 1,
                                               .unHeight = 1,
                                               .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                               .unBindFlags = gpu::Bind_ShaderResource,
                                               .unMiscFlags = gpu::Misc_SharedKeyedMutex});
    Require(m_pSyncTexture != nullptr, "No sync texture");
    // The compositor holds the sync texture while it composes a frame.
    Require(SyncMutex().AcquireSync(0, gpu::k_infinite) == gpu::EResult::Ok,
            "The sync texture was not taken");
    for (vr::SwapTextureSet_t& set : m_sets) {
        set = CreateSet(vr::SwapTextureSetDesc_t::PackSamples(1, 0));
        Require(set.rulTextures[0] != 0, "The runtime refused a texture set");
    }
}

CHaldenDirectRig::~CHaldenDirectRig() {
    // The direct mode was built on m_state, so it stops before the session goes; the runtime
    // itself shuts down after both.
    m_directMode.Shutdown();
    m_state.DestroySession();
    if (m_pApi)
        m_pApi->ovr_Shutdown();
}

vr::SwapTextureSet_t CHaldenDirectRig::CreateSet(uint32_t unPackedSamples) {
    const vr::SwapTextureSetDesc_t desc{k_unEyeSide, k_unEyeSide, k_unSrgbFormat, unPackedSamples};
    vr::SwapTextureSet_t set{};
    m_directMode.CreateSwapTextureSet(k_unPid, &desc, &set);
    return set;
}

void CHaldenDirectRig::Render(const vr::SwapTextureSet_t& set, uint32_t unImage, Rgba_t colour,
                              bool bBottomUp, uint8_t unFrameNumber) {
    std::vector<Rgba_t> pixels(k_unEyeSide * k_unEyeSide, colour);
    for (uint32_t y = 0; y < k_unMarkSide; ++y) {
        // A bottom-up image has its mark in the last rows: y = 0 goes to row 127, y = 15 to row
        // 112. In row 127 the white starts at index 127 * 128 = 16256, and the frame number's
        // pixel is at 16272.
        const uint32_t unRow = bBottomUp ? k_unEyeSide - 1 - y : y;
        std::fill_n(pixels.begin() + unRow * k_unEyeSide, k_unMarkSide, k_white);
        pixels[unRow * k_unEyeSide + k_unMarkSide] = {unFrameNumber, 0, 255, 255};
    }
    const gpu::CRef<gpu::ITexture> pImage =
        m_pDevice->OpenSharedTexture(static_cast<gpu::SharedHandle_t>(set.rulTextures[unImage]));
    Require(pImage != nullptr, "An image of the set did not open");
    gpu::IContext& context = m_pDevice->GetImmediateContext();
    context.UpdateTexture(*pImage, 0, nullptr, pixels.data(), 0);
    // The layer names the image by its handle alone, so the upload has to be finished before
    // SendFrame passes that on.
    context.WaitForIdle();
}

std::array<vr::DriverDirectEye_t, 2> CHaldenDirectRig::Eyes(bool bBottomUp) const {
    std::array<vr::DriverDirectEye_t, 2> eyes{};
    for (size_t unEye = 0; unEye < eyes.size(); ++unEye) {
        eyes[unEye].ulColorTexture = m_sets[unEye].rulTextures[m_runNext[unEye]];
        eyes[unEye].bounds =
            bBottomUp ? vr::VRTextureBounds_t{0, 1, 1, 0} : vr::VRTextureBounds_t{0, 0, 1, 1};
        // Up 1.0 and down 0.8, as the system's display reports it: top = -down.
        eyes[unEye].matProjection = BuildProjectionMatrix(-1, 1, -0.8f, 1.0f, 0.1f, 100);
        eyes[unEye].xfHeadPose = {{{1, 0, 0, 0}, {0, 1, 0, 1.6f}, {0, 0, 1, 0}}};
    }
    return eyes;
}

void CHaldenDirectRig::SendFrame(const std::array<vr::DriverDirectEye_t, 2>& eyes) {
    const vr::DriverDirectEye_t layer[2] = {eyes[0], eyes[1]};
    m_directMode.SubmitLayer(layer);
    // Released before Present gets the texture's handle: while the rig holds the mutex, nobody
    // else can take it. Throws when the rig has not regained it since the last frame.
    Require(SyncMutex().ReleaseSync(0) == gpu::EResult::Ok, "The sync texture was not held");
    m_directMode.Present(m_pSyncTexture->GetSharedHandle());
    m_directMode.PostPresent(nullptr);
    // Taken from the layer as sent, not from m_sets, so that a caller's own textures are the ones
    // looked up.
    const vr::SharedTextureHandle_t rulShown[2] = {eyes[0].ulColorTexture, eyes[1].ulColorTexture};
    m_directMode.GetNextSwapTextureSetIndex(rulShown, m_runNext);
}

void CHaldenDirectRig::RenderAndSend(uint8_t unFrameNumber, bool bBottomUp) {
    Render(m_sets[0], m_runNext[0], k_red, bBottomUp, unFrameNumber);
    Render(m_sets[1], m_runNext[1], k_green, bBottomUp, unFrameNumber);
    SendFrame(Eyes(bBottomUp));
}

std::optional<int64_t> CHaldenDirectRig::RegainSync() {
    // The wait is bounded, so a sync texture that is never given back yields an empty result
    // instead of a hang.
    if (SyncMutex().AcquireSync(0, k_syncTimeout) != gpu::EResult::Ok)
        return std::nullopt;
    return os::GetTicks();
}

int64_t CHaldenDirectRig::BegunFrameIndex() {
    return Control([](const HaldenControl_t& control) {
        return static_cast<int64_t>(control.frames.unCount);
    });
}

} // namespace support
