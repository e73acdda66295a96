/*
 * Passes a frame through a locked shared block and events: Present writes and signals it, then
 * waits for pAllQueued, and WaitForPresent waits for pPresented.
 */
#include "appcore/compositor/virtualdisplayclient.h"

#include "vrcore/tracing.h"

namespace {

constexpr uint32_t k_unQueueTimeoutMs = 10;
constexpr uint32_t k_unPresentTimeoutMs = 100;

} // namespace

void CVirtualDisplayClient::Present(const vr::VirtualDisplayPresent_t* pPresent,
                                    uint32_t unPresentSize) {
    if (!pPresent || unPresentSize < sizeof(*pPresent))
        return;
    {
        const auto pState = m_channel.block.Lock();
        pState->present = *pPresent;
        // Reset before pNewFrame is set, or an answer to this frame could be wiped out.
        m_channel.pPresented->Reset();
        m_channel.pAllQueued->Reset();
        m_channel.pNewFrame->Set();
    }
    if (!m_channel.pAllQueued->Wait(k_unQueueTimeoutMs))
        EtwWriteString("[VirtualDisplay] Present took to long!");
}

void CVirtualDisplayClient::WaitForPresent() {
    m_channel.pPresented->Wait(k_unPresentTimeoutMs);
}
