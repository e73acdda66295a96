// The streaming driver as the server loads it from drivers/tethra, with no headset on the network.

#include "support/system/runningsystem.h"

#include "vrcore/systeminfo.h"

#include "os/library.h"

#include "tandril/containerhandles.h"
#include "tandril/driver.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace support;

namespace {

constexpr char k_pchPlaceholder[] = "Disconnected Tethra Headset";

/// A system whose only driver is the streaming one.
class TethraSystem : public StoppedSystem {
protected:
    // Set in the constructor because the choice of driver has to be in place before StartSystem
    // runs.
    TethraSystem() { SetSetting("lumetra", "forcedDriver", "tethra"); }
    // Closes the client connection that ConnectionText opens and leaves open.
    ~TethraSystem() override { vr::VR_ShutdownInternal(); }

    void StartTethra() {
        StartSystem();
        // Tests read the log right after StartTethra, so this waits until the driver has written
        // its start-up lines.
        ASSERT_TRUE(WaitForServerLog("TRLDriver::Init() Complete"));
    }
    // Reads the whole file anew at each call; a log that cannot be opened gives an empty string.
    std::string ServerLog() const {
        std::ifstream file(LogPath("trackhub.txt"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string ConnectionText() {
        // The connection stays up after the return, so the caller can read further paths.
        EXPECT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
        const vr::CPathAccessor paths(vr::VRPaths());
        return paths.GetString(vr::k_ulRootPathContainer, "/quarn/vr_connection_ready");
    }
};

TEST(TethraFactory, OffersItsProviderForTheCurrentVersionOnly) {
    std::string sError;
    // Held until the end of the test, since pFactory points into the loaded library.
    const auto library =
        os::CLibrary::Load(RuntimePath("drivers/tethra/bin/linux64/driver_tethra.so"), &sError);
    ASSERT_TRUE(library) << sError;
    vr::DriverFactory_t* pFactory = nullptr;
    ASSERT_TRUE(library->Bind(vr::k_pchDriverFactoryName, pFactory));
    // Starts at 0, so the 105 below must come from the factory. The calls with nullptr show that
    // the error code is optional.
    int nError = 0;
    EXPECT_EQ(pFactory("IServerTrackedDeviceProvider_003", &nError), nullptr);
    EXPECT_EQ(nError, 105);
    EXPECT_EQ(pFactory("IServerTrackedDeviceProvider_003", nullptr), nullptr);
    void* const pProvider = pFactory("IServerTrackedDeviceProvider_004", nullptr);
    EXPECT_NE(pProvider, nullptr);
    // Asking again gives the same provider, not a new one.
    EXPECT_EQ(pFactory("IServerTrackedDeviceProvider_004", nullptr), pProvider);
}

TEST_F(TethraSystem, ShowsThePlaceholderHeadsetWhenItLastDroveOneOrItsDongleIsIn) {
    const struct {
        const char* pchName;
        const char* pchLastDriver;
        bool bDongle;
        bool bShown;
    } k_cases[] = {
        {"last driver", "tethra", false, true},
        {"dongle", "null", true, true},
        {"neither", "null", false, false},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        // Each case has its own root, so the dongle files of the second are not seen by the third.
        const std::string sRoot = TempPath(c.pchName);
        if (c.bDongle) {
            // Imitates the sysfs entry of a USB device, where each attribute is a small text file
            // ending in a newline.
            const std::string sDevice = sRoot + "/sys/bus/usb/devices/3-1";
            WriteFile(sDevice + "/idVendor", "2432\n");
            WriteFile(sDevice + "/idProduct", "2432\n");
            WriteFile(sDevice + "/bDeviceClass", "00\n");
        }
        SetVariable("LUMETRA_SYSTEM_ROOT", sRoot);
        SetSetting("LastKnown", "ActualHMDDriver", c.pchLastDriver);
        StartTethra();
        // With no headset on the network the placeholder cannot activate, so this refusal in the
        // log is the sign that it was offered.
        const std::string sRefused = std::string("Could not activate pending device ") +
                                     k_pchPlaceholder +
                                     ": VRInitError_Driver_WirelessHmdNotConnected";
        if (c.bShown)
            EXPECT_TRUE(WaitForServerLog(sRefused));
        else
            EXPECT_EQ(ServerLog().find(k_pchPlaceholder), std::string::npos);
        ASSERT_TRUE(StopServer());
        // Otherwise lines of an earlier case would still be found, and the last case would fail on
        // the dongle case's placeholder.
        std::remove(LogPath("trackhub.txt").c_str());
    }
}

TEST_F(TethraSystem, PublishesTheConnectionTextOfItsBoundPort) {
    StartTethra();
    // The matches point into sLog, which therefore has to be a named string that outlives them.
    std::smatch port;
    const std::string sLog = ServerLog();
    ASSERT_TRUE(std::regex_search(sLog, port, std::regex("Socket bound to port (\\d+)")));
    // The port must be the one logged, and the lock digit follows the workstation's present state.
    // The 43 characters and the = have the length of 32 bytes in URL-safe base64.
    const std::string sPattern = "~10400~" + port[1].str() + "~[01]," +
                                 (IsWorkstationLocked() ? "1" : "0") +
                                 ",1~~~~MID0[A-Za-z0-9_-]{43}=";
    // Must come before the accessor below, which relies on the connection made in here.
    const std::string sText = ConnectionText();
    EXPECT_TRUE(std::regex_match(sText, std::regex(sPattern))) << sText;
    const vr::CPathAccessor paths(vr::VRPaths());
    EXPECT_EQ(paths.Get<int32_t>(vr::k_ulRootPathContainer, "/is_link_environment"), 1);
    // The key stays out of the log.
    EXPECT_EQ(ServerLog().find(sText.substr(sText.find("MID0"))), std::string::npos);
}

} // namespace
