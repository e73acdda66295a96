/*
 * Puts rows of GPU facts through JudgeGpuCapabilities and checks the vendor it settles on, whether
 * the driver is good enough for the headset, and which version it names as required.
 */
#include "appcore/core/gpucapabilities.h"

#include <gtest/gtest.h>

using namespace vr;

TEST(GpuCapabilities, TheDriverIsJudgedByVendorAndHeadset) {
    // Nvidia versions are given times a hundred: 36175 just meets 361.75, and 52848 falls one
    // short of 528.49. The required version can differ with the first two numbers of a row, and
    // 38527 is refused although it lies above the version reported.
    const struct {
        GpuFacts_t facts;
        EGpuVendor eVendor;
        bool bSufficient;
        const char* pchRequired;
    } cases[] = {
        {{.sAdapterDescription = "llvmpipe"}, GpuVendor_Unknown, false, ""},
        {{.sAdapterDescription = "NVIDIA X"}, GpuVendor_Nvidia, false, "361.75"},
        {{.eDirectModeVendor = GpuVendor_Nvidia, .unNvidiaDriverVersion = 36175},
         GpuVendor_Nvidia,
         true,
         "361.75"},
        {{9993, 4660, "NVIDIA", {}, {}, 52848}, GpuVendor_Nvidia, false, "528.49"},
        {{53794, 43522, "NVIDIA", {}, {}, 38527}, GpuVendor_Nvidia, false, "361.75"},
        {{.sMeasuredVendor = "AMD RADV", .bLiquidVRVersionSufficient = true},
         GpuVendor_Amd,
         true,
         "1.0.3.16"},
    };
    for (const auto& [facts, eVendor, bSufficient, pchRequired] : cases) {
        SCOPED_TRACE(facts.sAdapterDescription + " " + pchRequired);
        const GpuCapabilities_t capabilities = JudgeGpuCapabilities(facts);
        EXPECT_EQ(capabilities.eVendor, eVendor);
        EXPECT_EQ(capabilities.headset.bMet, bSufficient);
        EXPECT_STREQ(capabilities.headset.rchRequiredVersion, pchRequired);
    }
}
