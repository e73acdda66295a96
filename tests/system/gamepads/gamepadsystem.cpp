/*
 * Starts a private system with the pad driver enabled and works its virtual pads by mail, each
 * request getting a reply from the sim/gamepads mailbox. Attach returns the id that later requests
 * name and the guid by which WaitForDevice finds the device. SetUp has to run before any of this,
 * since requests need the registered mailbox and queries need the interface context.
 */
#include "system/gamepads/gamepadsystem.h"

#include "vrcommon/context/interfacecontext.h"

using namespace vr;

GamepadSystem::GamepadSystem(EVRApplicationType eApplicationType)
    : m_eApplicationType(eApplicationType) {
    // Settings are made here because SetUp starts the system. A derived constructor runs after
    // this one and can still override them, as one does to turn driver_null on.
    SetSetting("driver_null", "enable", false);
    SetSetting("driver_sdlpads", "enable", true);
    SetSetting("lumetra", "startCompositorFromAppLaunch", false);
    SetSetting("lumetra", "startDashboardFromAppLaunch", false);
}

GamepadSystem::~GamepadSystem() {
    // Goes backwards through SetUp: the mailbox is given up while the interfaces still work, and
    // the context is cleared before the shutdown ends what it refers to.
    m_mailbox.Unregister();
    ClearInterfaceContext();
    VR_ShutdownInternal();
}

void GamepadSystem::SetUp() {
    StartSystem();
    ASSERT_EQ(VR_Init(m_eApplicationType), VRInitError_None);
    // The context can be filled only after VR_Init has succeeded.
    InitInterfaceContext(
        [](const char* pchVersion) { return VR_GetGenericInterface(pchVersion, nullptr); }, false);
    ASSERT_EQ(m_mailbox.Register("test.gamepads"), VRMailboxError_None);
}

// The request is a copy, so adding the type leaves the caller's value as it was.
Json::Value GamepadSystem::Command(const std::string& sType, Json::Value request) {
    request["type"] = sType;
    Json::Value reply;
    // The pads answer on the server's frame, which may not have started yet.
    const bool bAnswered = support::WaitFor([&] {
        return m_mailbox.SendAndWaitForReply("sim/gamepads", request, sType, reply) ==
               VRMailboxError_None;
    });
    EXPECT_TRUE(bAnswered) << sType;
    // A member that is missing reads as null, which here means success. These checks don't stop
    // the test: after a failure the caller reads 0 and empty strings from a null reply.
    EXPECT_TRUE(reply["error"].isNull()) << sType << ": " << reply["error"].asString();
    return reply;
}

GamepadSystem::Pad_t GamepadSystem::Attach(uint16_t usProduct, uint16_t usVendor,
                                           const std::string& sName) {
    Json::Value request;
    request["name"] = sName;
    request["vendor"] = usVendor;
    request["product"] = usProduct;
    const Json::Value reply = Command("attach", request);
    return {reply["pad"].asInt(), reply["guid"].asString()};
}

Json::Value
GamepadSystem::PadCommand(const std::string& sType, const Pad_t& pad,
                          std::initializer_list<std::pair<const char*, Json::Value>> fields) {
    Json::Value request;
    request["pad"] = pad.nId;
    for (const auto& [pchName, value] : fields)
        request[pchName] = value;
    return Command(sType, request);
}

void GamepadSystem::Detach(const Pad_t& pad) {
    PadCommand("detach", pad);
}

void GamepadSystem::Press(const Pad_t& pad, int nButton, bool bDown) {
    PadCommand("button", pad, {{"button", nButton}, {"down", bDown}});
}

void GamepadSystem::Move(const Pad_t& pad, int nAxis, int nValue) {
    PadCommand("axis", pad, {{"axis", nAxis}, {"value", nValue}});
}

std::vector<std::tuple<int, int, int64_t>> GamepadSystem::Rumbles(const Pad_t& pad) {
    std::vector<std::tuple<int, int, int64_t>> rumbles;
    const Json::Value reply = PadCommand("rumbles", pad);
    for (const Json::Value& rumble : reply["rumbles"])
        rumbles.emplace_back(rumble["low"].asInt(), rumble["high"].asInt(), rumble["us"].asInt64());
    return rumbles;
}

std::string GamepadSystem::StringProperty(TrackedDeviceIndex_t unDevice,
                                          ETrackedDeviceProperty eProperty) {
    // Starts empty, so a property that can't be read comes back as "".
    char szValue[256] = "";
    System().GetStringTrackedDeviceProperty(unDevice, eProperty, szValue, sizeof(szValue));
    return szValue;
}

TrackedDeviceIndex_t GamepadSystem::WaitForDevice(const std::string& sSerial) {
    TrackedDeviceIndex_t unFound = k_unTrackedDeviceIndexInvalid;
    const bool bFound = support::WaitFor([&] {
        for (const TrackedDeviceIndex_t unDevice : Controllers()) {
            if (StringProperty(unDevice, Prop_SerialNumber_String) == sSerial) {
                unFound = unDevice;
                return true;
            }
        }
        return false;
    });
    // Doesn't stop the test: the caller gets the invalid index and has to assert on it where the
    // rest depends on the device.
    EXPECT_TRUE(bFound) << "no controller " << sSerial;
    return unFound;
}

std::vector<TrackedDeviceIndex_t> GamepadSystem::Controllers() {
    std::vector<TrackedDeviceIndex_t> controllers;
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        // Goes by class and not by connection, so an unplugged pad is still counted.
        if (System().GetTrackedDeviceClass(unDevice) == TrackedDeviceClass_Controller)
            controllers.push_back(unDevice);
    }
    return controllers;
}
