#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vr {
class IVRSettings;
}
class ITRLVideoEncoder;

/// What the debug panel reaches of its session server.
class ITRLDebugPanelHost {
public:
    virtual vr::IVRSettings* DebugSettings() = 0;
    virtual void ForwardToEncoder(int32_t nLevel, int32_t nValue1, int32_t nValue2) = 0;
    /// The notice code that the current link reports whatever happens; 0 for none.
    virtual void SetLinkForcedNotice(uint32_t unCode) = 0;
    /// The current link's peer; none without a link, empty while it has no peer.
    virtual std::optional<std::string> LinkPeerText() = 0;
    virtual uint32_t RemoteProtocolVersion() = 0;
    /// Runs `use` with the headset's encoder, under its lock, once there is one.
    virtual void WithHeadsetEncoder(const std::function<void(ITRLVideoEncoder&)>& use) = 0;

protected:
    ~ITRLDebugPanelHost() = default;
};
