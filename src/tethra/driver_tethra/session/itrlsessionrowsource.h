#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// What the session row reports besides the frame statistics, from the driver that sends it.
class ITRLSessionRowSource {
public:
    /// Rows are sent only while the headset device exists and is activated.
    virtual bool IsHeadsetActive() const = 0;
    virtual bool IsWirelessHost() const = 0;
    virtual std::string GetHostMacPrefix() const = 0;
    virtual std::string GetRouterMacPrefix() const = 0;
    /// The session's requested encryption mode ("mid", "aes", "open").
    virtual std::string GetRequestedEncryptionMode() const = 0;
    virtual int32_t GetEncoderQueueOverflows() const = 0;
    /// The current data link's quality-of-service flag; none while no link is current.
    virtual std::optional<bool> GetLinkQoS() const = 0;
    virtual int32_t GetControllerClicks() const = 0;
    virtual int32_t GetHandTrackingClicks() const = 0;
    virtual int32_t GetHeadsetButtonChanges() const = 0;

protected:
    ~ITRLSessionRowSource() = default;
};
