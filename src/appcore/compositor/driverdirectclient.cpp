/*
 * Sends requests for swap textures to the server as messages, and passes frames through a shared
 * block with events. SubmitLayer gathers the layers in m_frame, Present copies them to the block
 * and signals a new frame, and the two waits then look for the answers to that frame. Texture
 * indices and frame timing are read back from the same block.
 */
#include "appcore/compositor/driverdirectclient.h"

#include "appcore/connection/appcore.h"
#include "generated_proto/vr_device_messages.pb.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr uint32_t k_unCreateTimeoutMs = 5000;
constexpr uint32_t k_unPresentTimeoutMs = 100;
constexpr uint32_t k_unAcquireTimeoutMs = 5;

} // namespace

void CDriverDirectInternalClient::CreateSwapTextureSet(const SwapTextureSetDesc_t& desc,
                                                       SwapTextureSet_t* pSet) {
    if (!pSet)
        return;
    CVRMsg_CreateSwapTextureSet request;
    request.set_width(desc.unWidth);
    request.set_height(desc.unHeight);
    request.set_format(desc.unFormat);
    request.set_sample_count(desc.unSampleCount);

    *pSet = {};
    // The set has been cleared by now, so without a response the caller finds zero handles and not
    // those of an earlier set.
    if (const auto response =
            m_server.SendMessageAndWait<VRMsg_CreateSwapTextureSet>(request, k_unCreateTimeoutMs)) {
        *pSet = {{response->texture_handle_0(), response->texture_handle_1(),
                  response->texture_handle_2()}};
    }
}

void CDriverDirectInternalClient::DestroySwapTextureSet(SharedTextureHandle_t ulTexture) {
    CVRMsg_DestroySwapTextureSet request;
    request.set_texture_handle(ulTexture);
    m_server.SendMessage<VRMsg_DestroySwapTextureSet>(request);
}

void CDriverDirectInternalClient::SubmitLayer(uint32_t unLayer, EVREye eEye,
                                              const DriverDirectEye_t& eye, double flDisplayTime) {
    // Both values index arrays below, so anything out of range is dropped before the lock is
    // taken.
    if (unLayer >= DriverDirectState_t::k_unLayerCount || (eEye != Eye_Left && eEye != Eye_Right))
        return;
    const std::scoped_lock lock(m_frameMutex);
    // A second submission for the same layer and eye before Present replaces the first.
    m_frame[unLayer].eyes[eEye] = eye;
    m_frame[unLayer].rflEyeTimes[eEye] = flDisplayTime;
}

bool CDriverDirectInternalClient::GetNextSwapTextureSetIndex(uint32_t unLayer,
                                                             uint32_t (&runIndices)[2]) {
    if (unLayer >= DriverDirectState_t::k_unLayerCount)
        return false;
    const auto pState = m_channel.block.Lock();
    // The stored index is brought into the range of the set: with three textures, 4 becomes 1.
    std::ranges::transform(
        pState->layers[unLayer].runNextIndices, runIndices,
        [](uint32_t unIndex) { return unIndex % SharedTextureSet_t::k_unTextureCount; });
    return true;
}

void CDriverDirectInternalClient::Present(SharedTextureHandle_t ulSyncTexture,
                                          uint32_t unFrameValue) {
    // The frame mutex is taken before the block, and held throughout, so that no layer can slip in
    // between the copy and the clearing.
    const std::scoped_lock lock(m_frameMutex);
    const auto pState = m_channel.block.Lock();
    // A frame that the server has not taken yet is replaced whole, never mixed with this one.
    for (size_t unLayer = 0; unLayer < m_frame.size(); ++unLayer) {
        DriverDirectLayer_t& layer = pState->layers[unLayer];
        std::ranges::copy(m_frame[unLayer].eyes, layer.eyes);
        std::ranges::copy(m_frame[unLayer].rflEyeTimes, layer.rflEyeTimes);
    }
    // A layer that is not submitted again goes out empty with the next frame.
    m_frame = {};
    pState->ulSyncTexture = ulSyncTexture;
    pState->unFrameFlags = unFrameValue;
    // The answers to the previous frame are reset before the new one is announced. In the other
    // order a quick answer to this frame could be wiped out, and the wait for it would time out.
    m_channel.pAcquired->Reset();
    m_channel.pPresented->Reset();
    m_channel.pNewFrame->Set();
}

bool CDriverDirectInternalClient::WaitForPresent() {
    return m_channel.pPresented->Wait(k_unPresentTimeoutMs);
}

bool CDriverDirectInternalClient::WaitForAcquire() {
    return m_channel.pAcquired->Wait(k_unAcquireTimeoutMs);
}

void CDriverDirectInternalClient::GetFrameTiming(DriverDirectFrameTiming_t* pTiming) {
    if (pTiming)
        *pTiming = m_channel.block.Lock()->timing;
}
