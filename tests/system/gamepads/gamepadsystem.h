#pragma once

#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/mailbox/vrreplymailbox.h"

#include <json/value.h>

#include <initializer_list>
#include <utility>

/// A private system without a headset, whose only devices are game controllers: virtual pads that
/// the test plugs in, found by the game-controller driver. The test's process is a utility
/// application.
class GamepadSystem : public support::StoppedSystem {
protected:
    static constexpr uint16_t k_usVendor = 0x045e;
    static constexpr uint16_t k_usProduct = 0x028e;

    struct Pad_t {
        int nId;
        std::string sGuid;
    };

    /// The test's process connects as this kind of application.
    explicit GamepadSystem(vr::EVRApplicationType eApplicationType = vr::VRApplication_Utility);
    ~GamepadSystem() override;
    void SetUp() override;

    /// Plugs a pad in.
    Pad_t Attach(uint16_t usProduct = k_usProduct, uint16_t usVendor = k_usVendor,
                 const std::string& sName = "Test Pad");
    void Detach(const Pad_t& pad);
    void Press(const Pad_t& pad, int nButton, bool bDown);
    void Move(const Pad_t& pad, int nAxis, int nValue);
    /// Each call of the pad's rumble: (low, high, microseconds since it was plugged in).
    std::vector<std::tuple<int, int, int64_t>> Rumbles(const Pad_t& pad);

    /// Returns the device's index once the system has a controller of that serial.
    vr::TrackedDeviceIndex_t WaitForDevice(const std::string& sSerial);
    /// Every device index with a controller, in order.
    static std::vector<vr::TrackedDeviceIndex_t> Controllers();

    static vr::IVRSystem& System() { return *vr::VRSystem(); }
    static std::string StringProperty(vr::TrackedDeviceIndex_t unDevice,
                                      vr::ETrackedDeviceProperty eProperty);

private:
    Json::Value Command(const std::string& sType, Json::Value request);
    /// A command about one pad, with the fields given besides its id.
    Json::Value PadCommand(const std::string& sType, const Pad_t& pad,
                           std::initializer_list<std::pair<const char*, Json::Value>> fields = {});

    vr::EVRApplicationType m_eApplicationType;
    CVRReplyMailbox m_mailbox;
};
