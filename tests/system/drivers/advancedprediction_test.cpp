#include "seconddriver.h"

using namespace vr;

namespace {

/// The tracker reports x = 0 and 1 m/s along x.
using AdvancedPrediction = SecondDriver;

TEST_F(AdvancedPrediction, WithoutWeightsPosesAreExtrapolatedPlainly) {
    StartWith("anchor");
    EXPECT_TRUE(WaitForServerLog("Start advanced prediction for tracked device idx: 16"));
    EXPECT_TRUE(support::WaitFor([] { return GetPosition(1).v[0] == 0.1f; }));
    EXPECT_FALSE(Server().LockTracking()->futureSamples[k_unDevice][0].bPoseValid);
}

TEST_F(AdvancedPrediction, ApplicationsGetTheNetworksCorrections) {
    // Only the last bias is set: it lifts the first step by a metre.
    std::vector<float> weights(951009);
    weights[weights.size() - 225 + 1] = 1;
    support::WriteFile(TempPath("weights"),
                       {reinterpret_cast<char*>(weights.data()), weights.size() * sizeof(float)});
    SetSetting("lumetra", "advpredictweights", TempPath("weights"));
    StartWith("anchor");

    EXPECT_TRUE(support::WaitFor([] { return std::abs(GetPosition(0.05f).v[1] - 1) < 1e-4f; }));
    EXPECT_EQ(StopServer(), 0);
}

} // namespace
