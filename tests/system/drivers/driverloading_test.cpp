/*
 * Starts the server with three external drivers that fail to load in three different ways. Each
 * error has to be logged, and the null driver has to load all the same, with a headset as device 0
 * and a normal exit at the end.
 */
#include "support/drivers/driversystem.h"
#include "support/system/runningsystem.h"

namespace {

using DriverLoading = support::StoppedSystem;

TEST_F(DriverLoading, BrokenDriversAreSkippedAndTheHeadsetStillComesUp) {
    const std::string rgDrivers[][3] = {
        {"garbage", "", "VRInitError_Init_FileNotFound(103)"},
        {"nofactory", "test_driver_nofactory.so", "VRInitError_Init_FactoryNotFound(104)"},
        {"noversion", "test_driver_relay.so", "VRInitError_Init_InterfaceNotFound(105)"},
    };
    for (const auto& [sName, sLibrary, sError] : rgDrivers) {
        support::WriteDriverFolder(TempPath(sName), sName, sLibrary, R"({"alwaysActivate": true})");
        AddExternalDriver(TempPath(sName));
    }
    // The file is there but is no shared library, so it is opening it that fails.
    support::WriteFile(TempPath("garbage/bin/linux64/driver_garbage.so"), "no library");
    StartSystem();

    for (const auto& [sName, sLibrary, sError] : rgDrivers)
        EXPECT_TRUE(WaitForServerLog("driver " + sName + " because of error " + sError));
    EXPECT_TRUE(WaitForServerLog("Loaded server driver null"));
    EXPECT_EQ(Server().LockTracking()->devices[0].eClass, vr::TrackedDeviceClass_HMD);
    EXPECT_EQ(StopServer(), 0);
}

} // namespace
