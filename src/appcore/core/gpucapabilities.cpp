#include "appcore/core/gpucapabilities.h"

#include "vrcore/strings.h"

using namespace vr;

namespace {

// Driver versions are in hundredths.
constexpr uint32_t k_unNvidiaDirectModeVersion = 36175;
constexpr uint32_t k_unNvidiaMotionSmoothingVersion = 41616;
constexpr uint32_t k_unNvidiaRecentVersion = 44097;
constexpr char k_pchAmdRequiredVersion[] = "1.0.3.16";

struct DemandingHeadset_t {
    int32_t nEdidVendorId;
    int32_t nEdidProductId;
    uint32_t unNeededVersion;
    uint32_t unShownVersion;
};
constexpr DemandingHeadset_t k_demandingHeadsets[] = {
    {0x2709, 0x1234, 52849, 52849},
    {0xD222, 0xAA02, 38528, k_unNvidiaDirectModeVersion},
};

std::string FormatNvidiaVersion(uint32_t unVersion) {
    return FormatString("%d.%02d", unVersion / 100, unVersion % 100);
}

void SetRequirement(GpuDriverRequirement_t& requirement, bool bMet, std::string_view svVersion) {
    requirement.bMet = bMet;
    SafeStrCopy(requirement.rchRequiredVersion, svVersion);
}

EGpuVendor ChooseVendor(const GpuFacts_t& facts) {
    if (facts.sAdapterDescription.find("NVIDIA") != std::string::npos)
        return GpuVendor_Nvidia;
    if (facts.sAdapterDescription.find("Radeon") != std::string::npos)
        return GpuVendor_Amd;
    if (facts.eDirectModeVendor != GpuVendor_Unknown)
        return facts.eDirectModeVendor;
    return facts.sMeasuredVendor.find("RADV") != std::string::npos ? GpuVendor_Amd
                                                                   : GpuVendor_Unknown;
}

void JudgeNvidiaDriver(const GpuFacts_t& facts, GpuCapabilities_t& capabilities) {
    const uint32_t unVersion = facts.unNvidiaDriverVersion.value_or(0);
    SafeStrCopy(capabilities.rchDriverVersion, FormatNvidiaVersion(unVersion));

    DemandingHeadset_t demand{0, 0, k_unNvidiaDirectModeVersion, k_unNvidiaDirectModeVersion};
    for (const DemandingHeadset_t& headset : k_demandingHeadsets) {
        if (headset.nEdidVendorId == facts.nEdidVendorId &&
            headset.nEdidProductId == facts.nEdidProductId) {
            demand = headset;
        }
    }
    SetRequirement(capabilities.headset, unVersion >= demand.unNeededVersion,
                   FormatNvidiaVersion(demand.unShownVersion));

    SetRequirement(capabilities.motionSmoothing, facts.bNvidiaMotionSmoothing,
                   FormatNvidiaVersion(k_unNvidiaMotionSmoothingVersion));
    SetRequirement(capabilities.recentNvidiaDriver, unVersion >= k_unNvidiaRecentVersion,
                   FormatNvidiaVersion(k_unNvidiaRecentVersion));
}

} // namespace

GpuCapabilities_t JudgeGpuCapabilities(const GpuFacts_t& facts) {
    GpuCapabilities_t capabilities{.eVendor = ChooseVendor(facts)};
    if (capabilities.eVendor == GpuVendor_Nvidia) {
        JudgeNvidiaDriver(facts, capabilities);
    } else if (capabilities.eVendor == GpuVendor_Amd) {
        SafeStrCopy(capabilities.rchDriverVersion, facts.sAmdDriverVersion);
        SetRequirement(capabilities.headset, facts.bLiquidVRVersionSufficient,
                       k_pchAmdRequiredVersion);
        SetRequirement(capabilities.motionSmoothing, false, k_pchAmdRequiredVersion);
    }
    return capabilities;
}
