// The base stations' rules and names that need no radio.

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationcontrollerworker.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(BaseStationRules, SignalIconsStepAtTheirBounds) {
    const std::pair<int, std::string_view> k_cases[] = {
        {-90, "icons:bt_strength_1.png"}, {-89, "icons:bt_strength_2.png"},
        {-80, "icons:bt_strength_2.png"}, {-79, "icons:bt_strength_3.png"},
        {-75, "icons:bt_strength_3.png"}, {-74, "icons:bt_strength_4.png"},
    };
    for (const auto& [nRssi, svIcon] : k_cases)
        EXPECT_EQ(CQBaseStationController::GetRssiIcon(nRssi), svIcon) << nRssi;
}

TEST(BaseStationRules, RadioAddressesAreStoredLastPairFirst) {
    RadioAddressBytes_t bytes{};
    ASSERT_TRUE(CQBaseStationController::ParseRadioAddress("0123456789AB", &bytes));
    EXPECT_EQ(bytes, (RadioAddressBytes_t{0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    for (const char* pchRejected : {"0123456789AG", "0123456789A", "0123456789ABC", ""})
        EXPECT_FALSE(CQBaseStationController::ParseRadioAddress(pchRejected, nullptr))
            << pchRejected;
}

TEST(BaseStationRules, FirstGenerationSerialsAreTheDigitsAfterThePrefix) {
    const std::pair<const char*, uint32_t> k_cases[] = {
        {"FSX-1234ABCD", 0x1234ABCD}, {"fsx-1234abcd", 0x1234ABCD}, {"FSX-12G4ABCD", 0x12},
        {"FSX-G234ABCD", 0},          {"FSX-1234ABC", 0},           {"ABC-1234ABCD", 0},
        {"FSX-0x12ABCD", 0},
    };
    for (const auto& [pchName, unSerial] : k_cases)
        EXPECT_EQ(CQBaseStationControllerWorker::GetBS1SerialNumber(pchName), unSerial) << pchName;
}

TEST(BaseStationRules, GenerationsVersionsAndNames) {
    for (uint64_t ulId : {0x9000004ull, 0x9000006ull, 0x9000009ull, 0x9010000ull})
        EXPECT_EQ(GetBaseStationGeneration(ulId), 1);
    for (uint64_t ulId : {0x900000Eull, 0x900000Full})
        EXPECT_EQ(GetBaseStationGeneration(ulId), 2);
    EXPECT_EQ(GetBaseStationGeneration(0x9000005), 0);
    std::vector<uint64_t> ids;
    CQBaseStationController::GetKnownHardwareIds(1, &ids);
    CQBaseStationController::GetKnownHardwareIds(2, &ids);
    CQBaseStationController::GetKnownHardwareIds(3, &ids);
    CQBaseStationController::GetKnownHardwareIds(2, nullptr);
    EXPECT_EQ(ids, (std::vector<uint64_t>{0x9010000, 0x9000004, 0x9000006, 0x9000009, 0x900000E,
                                          0x900000F}));

    EXPECT_FALSE(CQBaseStationController::IsVersionSupported(2, 511));
    EXPECT_TRUE(CQBaseStationController::IsVersionSupported(2, 512));
    EXPECT_TRUE(CQBaseStationController::IsVersionSupported(1, 1));
    EXPECT_FALSE(CQBaseStationController::IsVersionSupported(1, 0));

    EXPECT_STREQ(CQBaseStationController::GetWirelessErrorName(BaseStationWireless_NRF_RPC_Error),
                 "BaseStationWireless_NRF_RPC_Error");
    EXPECT_STREQ(
        CQBaseStationController::GetWirelessErrorName(static_cast<EBaseStationWirelessError_t>(14)),
        "Unknown BaseStationWirelessError (14)");
    EXPECT_STREQ(CQBaseStationController::GetComponentName(BaseStationComponent_Radio), "Radio");
    EXPECT_STREQ(CQBaseStationController::GetComponentName(static_cast<EBaseStationComponent_t>(4)),
                 "");

    const char* const* ppchNames = CQBaseStationController::GetHighlightedBaseStations();
    int nCount = 0;
    for (; ppchNames[nCount]; ++nCount)
        EXPECT_EQ(std::string_view(ppchNames[nCount]).substr(0, 4), "FSX-");
    EXPECT_EQ(nCount, 19);
}

} // namespace
