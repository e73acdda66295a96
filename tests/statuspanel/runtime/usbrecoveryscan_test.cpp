#include "os/usb.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/usbrecoveryscan.h"
#include "statuspanel/runtime/vrcontroller.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace support;

constexpr uint16_t k_usOwn = CUsbRecoveryScan::k_usVendorId;

std::string Hex4(uint16_t usValue) {
    char rchText[8];
    std::snprintf(rchText, sizeof(rchText), "%04x\n", usValue);
    return rchText;
}

os::UsbDevice_t Device(uint16_t usVendorId, uint16_t usProductId) {
    return {.sAddress = "1-4", .usVendorId = usVendorId, .usProductId = usProductId};
}

TEST(UsbRecoveryScan, EachKindIsFoundByItsLoaderAndNothingElse) {
    struct Case_t {
        EUsbRecoveryKind eKind;
        uint16_t usProductId;
    };
    const Case_t k_cases[] = {
        {EUsbRecoveryKind::Headset, 0x2050},    {EUsbRecoveryKind::Sentrel, 0x2051},
        {EUsbRecoveryKind::Dongle, 0x2052},     {EUsbRecoveryKind::DongleV2, 0x2053},
        {EUsbRecoveryKind::Controller, 0x2054}, {EUsbRecoveryKind::GenericTracker, 0x2055},
        {EUsbRecoveryKind::SentrelV3, 0x2056},  {EUsbRecoveryKind::OnyxaCamera, 0x2057},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.usProductId);
        const std::vector devices = {Device(0x1D6B, 0x0002), Device(k_usOwn, test.usProductId)};
        const CUsbRecoveryScan scan = CUsbRecoveryScan::FromDevices(devices, true);
        EXPECT_TRUE(scan.AnyNeedsRecovery());
        for (const Case_t& other : k_cases)
            EXPECT_EQ(scan.NeedsRecovery(other.eKind), other.eKind == test.eKind);
    }
}

TEST(UsbRecoveryScan, AnotherMakersIdsAndAnAnsweringHeadsetNeedNoRecovery) {
    const uint16_t usHeadsetLoader = CUsbRecoveryScan::RecoveryProductId(EUsbRecoveryKind::Headset);
    const std::vector otherMaker = {Device(0x0BDA, 0x2051), Device(k_usOwn, 0x2000)};
    EXPECT_FALSE(CUsbRecoveryScan::FromDevices(otherMaker, true).AnyNeedsRecovery());

    const std::vector headsetLoader = {Device(k_usOwn, usHeadsetLoader)};
    EXPECT_FALSE(CUsbRecoveryScan::FromDevices(headsetLoader, false).AnyNeedsRecovery());
    EXPECT_TRUE(CUsbRecoveryScan::FromDevices(headsetLoader, true)
                    .NeedsRecovery(EUsbRecoveryKind::Headset));
}

class StatusPanelUsbScan : public StatusPanelSystem {};

TEST_F(StatusPanelUsbScan, TheStartFindsADongleInItsLoaderOnTheBus) {
    const std::string sRoot = TempPath("machine");
    SetVariable("LUMETRA_SYSTEM_ROOT", sRoot);
    const std::string sDevice = sRoot + "/sys/bus/usb/devices/1-4.2";
    WriteFile(sDevice + "/idVendor", Hex4(k_usOwn));
    WriteFile(sDevice + "/idProduct",
              Hex4(CUsbRecoveryScan::RecoveryProductId(EUsbRecoveryKind::DongleV2)));
    WriteFile(sDevice + "/bDeviceClass", "00\n");
    StartSystem();
    Application();

    CQVRController* pController = CQVRController::Instance();
    EXPECT_TRUE(pController->Start({"statuspanel", "-nocompositor"}));
    EXPECT_TRUE(pController->AnyKnownUsbDevicePresent());
    EXPECT_TRUE(pController->NeedsFirmwareRecovery(EUsbRecoveryKind::DongleV2));
    EXPECT_FALSE(pController->NeedsFirmwareRecovery(EUsbRecoveryKind::Headset));
    EXPECT_FALSE(pController->HeadsetNeedsMandatoryUpdate());
    pController->Shutdown(true);
}

} // namespace
