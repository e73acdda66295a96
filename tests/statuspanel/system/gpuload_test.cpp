#include "os/library.h"
#include "statuspanel/system/gpuload.h"
#include "support/system/runningsystem.h"
#include "vendorcontrol/vendorcontrol.h"

namespace {

/// EDID vendor of the simulated headset's panel.
constexpr uint32_t k_unHeadsetVendor = 0xAD32;

/// The simulated headset's panel in direct mode on the first GPU maker's driver.
class GpuLoad : public support::StoppedSystem {
protected:
    void SetUp() override {
        m_library = os::CLibrary::Load(support::BuildPath("testbin/vendor/nvapi/nvapi64.so"));
        ASSERT_TRUE(m_library);
        SetSetting("driver_null", "output", "panel");
        StartSystem();
        m_control = CVendorControl::Open();
        ASSERT_TRUE(m_control);
    }

    std::optional<os::CLibrary> m_library;
    std::optional<CVendorControl> m_control;
};

TEST_F(GpuLoad, IsTheBusLoadOfTheGpuThatDrivesTheHeadset) {
    (*m_control)->unBusLoadPercent = 37;
    float flLoad = 0;
    ASSERT_TRUE(GetGpuBusUtilization(k_unHeadsetVendor, &flLoad));
    EXPECT_FLOAT_EQ(flLoad, 0.37f);
    EXPECT_TRUE(GetGpuBusUtilization(k_unHeadsetVendor, nullptr));

    // A vendor without such a display has no GPU, and is not asked again.
    EXPECT_EQ(GetPhysicalGpuForVendorDisplays(0x1234), nullptr);
    EXPECT_FALSE(GetGpuBusUtilization(0x1234, &flLoad));
    EXPECT_FLOAT_EQ(flLoad, 0.37f);
}

} // namespace
