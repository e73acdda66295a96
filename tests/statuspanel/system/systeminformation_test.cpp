#include "statuspanel/system/systeminformation.h"
#include "support/gpu/virtualdesktop.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

#include <cstring>
#include <span>
#include <sstream>

namespace {

using SystemInformation = support::PrivateSystem;

TEST_F(SystemInformation, OnlyTheMachinesOwnBatteryCounts) {
    SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
    EXPECT_FALSE(HasSystemBattery());

    const struct {
        const char* pchName;
        const char* pchAttributes; ///< type, scope, present
        bool bBattery;
    } supplies[] = {
        {"AC", "Mains", false},
        {"hidpp_battery_0", "Battery Device 1", false}, // a mouse's
        {"BAT1", "Battery - 0", false},                 // its slot is empty
        {"BAT0", "Battery System 1", true},             // a laptop's, charging or not
    };
    for (const auto& [pchName, pchAttributes, bBattery] : supplies) {
        const std::vector<std::string> attributes = {"type", "scope", "present"};
        std::istringstream values(pchAttributes);
        for (const std::string& sAttribute : attributes) {
            std::string sValue;
            if (values >> sValue && sValue != "-")
                support::WriteFile(TempPath("root/sys/class/power_supply/") + pchName + "/" +
                                       sAttribute,
                                   sValue + "\n");
        }
        EXPECT_EQ(HasSystemBattery(), bBattery) << pchName;
    }
}

TEST(SystemInformationTexts, FillTheBufferWithATerminatedText) {
    char rchBrand[64];
    GetCPUBrandString(rchBrand);
    EXPECT_GT(std::strlen(rchBrand), 0u);
    EXPECT_NE(rchBrand[0], ' ');

    // A text longer than the buffer is cut, and ends there.
    for (const auto pGet : {&GetCPUBrandString, &GetPrimaryDisplayAdapterName}) {
        char rchShort[4];
        std::memset(rchShort, 'x', sizeof(rchShort));
        pGet(std::span<char>(rchShort));
        EXPECT_EQ(rchShort[3], '\0');
        EXPECT_EQ(std::strlen(rchShort), 3u);
    }
    EXPECT_GE(GetProcessorCount(), 1);
}

TEST(SystemInformationTexts, RectangleIsItsSizeAtItsCorner) {
    EXPECT_EQ(RectToText(-1920, 0, 0, 1080), "1920x1080 @ (-1920, 0)");
}

TEST_F(SystemInformation, TheDisplayDumpWritesEachDisplayOfTheDesktop) {
    const support::CVirtualDesktop desktop(*this, 1024, 768);
    const CDisplayInfo displays;
    ASSERT_EQ(displays.GetDisplayCount(), 1);
    support::CLogCapture log;
    LogDisplays(displays);
    const std::string sDisplay = displays.GetDisplay(0)->sName;
    EXPECT_THAT(log.Text(), testing::ContainsRegex("Device: 0 DirectDevice: 0 Primary: 1\n.*"
                                                   "MonitorRect: 1024x768 @ \\(0, 0\\)\n.*"
                                                   "DeviceName  : " +
                                                   sDisplay + "\n"));
    EXPECT_EQ(std::ranges::count(log.Text(), '\n'), 6);
}

} // namespace
