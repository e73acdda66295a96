#pragma once

#include "vrcommon/sharedstate/virtualdisplaystate.h"

/// Passes the compositor's finished frames to the virtual displays of the server's drivers. For use
/// after a successful Init.
class CVirtualDisplayClient final : public vr::IVRVirtualDisplay {
public:
    bool Init() { return m_channel.Init(); }

    void Present(const vr::VirtualDisplayPresent_t* pPresent, uint32_t unPresentSize) override;
    void WaitForPresent() override;

    /// The server publishes the vsyncs itself.
    bool GetTimeSinceLastVsync(float*, uint64_t*) override { return false; }

private:
    VirtualDisplayChannel_t m_channel;
};
