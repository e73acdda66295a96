/*
 * Runs the USB, display and audio queries against a machine that each test makes up: text files
 * under a temporary system root and, for audio, a private PulseAudio server. The fixture's
 * constructor redirects the environment first, so a test lays out its files or starts its server
 * before it queries. The audio test also registers a listener, whose callbacks collect what they
 * hear in a set that the test polls under a mutex. The host controller test works on a string
 * alone and needs no fixture.
 */
#include "support/gpu/virtualdesktop.h"
#include "support/privatesystem.h"
#include "support/soundserver.h"
#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcommon/hostsystem/displayinfo.h"
#include "vrcommon/hostsystem/usbtopology.h"
#include "vrcore/files.h"

#include <set>

namespace {

class HostSystem : public support::PrivateSystem {
protected:
    // Until a test starts a server there is no socket at the pulse path, so audio clients find
    // nothing instead of reaching the sound server of whoever runs the tests.
    HostSystem() {
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath());
        SetVariable("PULSE_SERVER", "unix:" + TempPath("pulse"));
    }

    // The added newline is how sysfs attributes end. Readers have to trim it, or "Keyboard" would
    // compare unequal later.
    void WriteSysfs(const std::string& sPath, const std::string& sText) {
        support::WriteFile(TempPath("sys/" + sPath), sText + "\n");
    }
};

TEST_F(HostSystem, ABareMachineHasNothingAndNothingFails) {
    EXPECT_TRUE(UsbTopology_Enumerate().children.empty());
    EXPECT_EQ(CDisplayInfo().GetDisplayCount(), 0);
    CVRAudioDevices audio;
    EXPECT_TRUE(audio.GetDevices(EAudioFlow::Playback).empty());
    EXPECT_FALSE(audio.SetDefaultVolume(EAudioFlow::Playback, 0.5f));
    // Without a default device the fallback depends on the flow: 0 for playback but 1 for
    // recording.
    EXPECT_EQ(audio.GetDefaultVolume(EAudioFlow::Playback), 0);
    EXPECT_EQ(audio.GetDefaultVolume(EAudioFlow::Recording), 1);
}

TEST_F(HostSystem, UsbDevicesHangOnTheirHubsInPortOrder) {
    // The entry names carry the tree: 1-10 is port 10 of bus 1, and 1-2.3 is port 3 of the hub at
    // 1-2. An entry with a colon, such as 1-2:1.0, is an interface of a device.
    for (const auto& [pchFile, pchText] : {std::pair("usb1/serial", "0000:00:14.0"),
                                           {"usb2/serial", "0000:00:14.0"},
                                           {"1-10/product", "Keyboard"},
                                           {"1-2/bDeviceClass", "09"},
                                           {"1-2:1.0/bInterfaceClass", "09"},
                                           {"1-2.3/idVendor", "1a2b"},
                                           {"1-2.3/product", "Headset"}}) {
        WriteSysfs(std::string("bus/usb/devices/") + pchFile, pchText);
    }
    const UsbNode_t root = UsbTopology_Enumerate();
    // Both root hubs name the same PCI address as their serial, so they are grouped as two
    // children of one controller.
    ASSERT_EQ(root.children.size(), 1u);
    ASSERT_EQ(root.children[0].children.size(), 2u);
    const std::vector<UsbNode_t>& ports = root.children[0].children[0].children;
    // Ports compare as numbers, so 2 comes before 10, where text order would put "1-10" first. The
    // interface entry must not appear as a third child.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].eType, EUsbNodeType::Hub);
    EXPECT_EQ(ports[1].sName, "Keyboard");
    ASSERT_EQ(ports[0].children.size(), 1u);
    EXPECT_EQ(ports[0].children[0].unVendorId, 0x1a2b);
    EXPECT_EQ(ports[0].children[0].unPort, 3u);
}

// The name is split at its first two spaces into provider, version and driver, and the driver
// keeps later spaces, as in "ehci_hcd extra". If the pattern does not fit, or nothing follows the
// version, the whole text becomes the driver and the other fields stay empty.
TEST(UsbHostController, ItsDriverIsReadFromTheNameThatTheKernelGivesItsRootHubs) {
    const struct {
        const char* pchMaker;
        UsbHostControllerDriver_t expected;
    } k_cases[] = {
        {"Linux 6.1.0-18-amd64 xhci-hcd", {"xhci-hcd", "Linux", "6.1.0-18-amd64"}},
        {"Linux 6.1.0 ehci_hcd extra", {"ehci_hcd extra", "Linux", "6.1.0"}},
        {"Some Maker", {"Some Maker", "", ""}},
        {"Linux 6.1.0 ", {"Linux 6.1.0 ", "", ""}},
        {"", {"", "", ""}},
    };
    for (const auto& test : k_cases) {
        SCOPED_TRACE(test.pchMaker);
        const UsbHostControllerDriver_t driver = UsbTopology_GetControllerDriver(
            {.eType = EUsbNodeType::HostController, .sManufacturer = test.pchMaker});
        EXPECT_EQ(driver.sDriver, test.expected.sDriver);
        EXPECT_EQ(driver.sProvider, test.expected.sProvider);
        EXPECT_EQ(driver.sVersion, test.expected.sVersion);
    }
}

TEST_F(HostSystem, DisplaysAreListedWithTheCardThatDrivesThem) {
    WriteSysfs("class/drm/card0-DP-1/status", "disconnected");
    WriteSysfs("class/drm/card1-DP-2/status", "connected");
    WriteSysfs("class/drm/card1/device/uevent", "DRIVER=gpu\nPCI_ID=1234:5678");
    WriteSysfs("module/gpu/version", "7.1");
    const support::CVirtualDesktop desktop(*this, 800, 600);

    const CDisplayInfo displays;
    ASSERT_EQ(displays.GetDisplayCount(), 1);
    // Card1 has the connected output, so its uevent supplies the description, and the DRIVER value
    // found there leads on to module/gpu/version.
    const DisplayRecord_t& display = *displays.GetDisplay(0);
    EXPECT_EQ(std::pair(display.nRight, display.nBottom), std::pair(800, 600));
    EXPECT_EQ(display.sAdapterDescription, "gpu 1234:5678");
    EXPECT_EQ(display.sDriverVersion, "7.1");
    EXPECT_EQ(displays.GetHmdDisplayIndex(), -1);
}

class CAudioListener : public IVRAudioNotification, public IVRAudioVolumeNotification {
public:
    // What was heard stays in the set, so a notice that came before the call still counts. The
    // lock is taken anew for each poll, which lets callbacks in between.
    bool WaitToHear(const std::string& sWhat) {
        return support::WaitFor([&] {
            std::scoped_lock lock(m_mutex);
            return m_heard.contains(sWhat);
        });
    }

private:
    void OnAudioDeviceNotice(EAudioNotice eNotice, const std::string& sId) override {
        std::scoped_lock lock(m_mutex);
        if (eNotice == EAudioNotice::Removed)
            m_heard.insert(sId + " removed");
    }

    void OnAudioVolumeChanged(const std::string& sId, float, bool bMuted) override {
        std::scoped_lock lock(m_mutex);
        m_heard.insert(sId + (bMuted ? " muted" : " changed"));
    }

    std::mutex m_mutex;
    std::set<std::string> m_heard;
};

TEST_F(HostSystem, AudioDevicesFollowTheSoundServerToItsEnd) {
    SKIP_FOR(support::CPrivateSoundServer::FindMissingProgram());
    support::CPrivateSoundServer server(
        *this,
        {"module-null-sink sink_name=speakers sink_properties=device.description=Speakers",
         "module-null-sink sink_name=headset sink_properties=device.description=HeadsetAudio",
         "module-null-source source_name=microphone"});

    // Declared before audio and so destroyed after it, because audio is given pointers to it.
    CAudioListener listener;
    CVRAudioDevices audio;
    audio.AddNotification(&listener);
    audio.RegisterVolumeCallback(&listener);
    ASSERT_TRUE(
        support::WaitFor([&] { return audio.GetDevices(EAudioFlow::Playback).size() == 2; }));
    // Each null sink also brings a monitor source, which must not be counted as a recording
    // device.
    EXPECT_EQ(audio.GetDevices(EAudioFlow::Recording).size(), 1u);
    EXPECT_EQ(audio.FindAudioDevice(EAudioFlow::Playback, {.sNamePart = "headset"}).value().sId,
              "headset");
    // The part "s" occurs in both Speakers and HeadsetAudio, so the full name has to decide.
    EXPECT_EQ(
        audio.FindAudioDevice(EAudioFlow::Playback, {.sName = "HeadsetAudio", .sNamePart = "s"})
            .value()
            .sId,
        "headset");
    EXPECT_FALSE(audio.FindAudioDevice(EAudioFlow::Playback, {}));

    ASSERT_TRUE(audio.SetDefaultVolume(EAudioFlow::Playback, 0.25f));
    EXPECT_EQ(audio.GetDefaultVolume(EAudioFlow::Playback), 0.25f);
    // A second, temporary object does the muting, so the listener must learn of it through the
    // server.
    ASSERT_TRUE(CVRAudioDevices().SetDeviceSoundVolumeMute("microphone", true));
    EXPECT_TRUE(listener.WaitToHear("microphone muted"));

    const auto speakers = audio.FindAudioDevice(EAudioFlow::Playback, {.sId = "speakers"}).value();
    EXPECT_EQ(speakers.sMonitorId, "speakers.monitor");
    // A virtual sink neither amplifies nor attenuates at the top of its scale.
    const auto range = audio.GetDeviceVolumeRange("speakers");
    ASSERT_TRUE(range);
    EXPECT_NEAR(range->flMaxDecibels, 0.0, 1e-9);
    EXPECT_LT(range->flMinDecibels, -100.0);
    EXPECT_GT(range->flStepDecibels, 0.0);
    EXPECT_FALSE(range->bHardwareVolume);
    EXPECT_FALSE(audio.GetDeviceVolumeRange("nothing"));
    constexpr AudioDeviceFormat_t k_stereo48k = {48000, 2, 16};
    ASSERT_TRUE(audio.SetDeviceFormat("speakers", k_stereo48k));
    // The device may be absent while its format changes, hence the test of made before it is read.
    // Its name has to survive the change.
    EXPECT_TRUE(support::WaitFor([&] {
        const auto made = audio.FindAudioDevice(EAudioFlow::Playback, {.sId = "speakers"});
        return made && made->format == k_stereo48k && made->sName == "Speakers";
    }));
    EXPECT_FALSE(audio.SetDeviceFormat("microphone", k_stereo48k)); // not a virtual playback

    // The format change concerned the speakers, so the removal of the headset has to come from the
    // end of the server.
    server.Kill();
    EXPECT_TRUE(listener.WaitToHear("headset removed"));
}

} // namespace
