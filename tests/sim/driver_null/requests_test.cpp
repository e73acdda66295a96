#include "support/system/runningsystem.h"

namespace {

using Simulator = support::RunningSystem;

TEST_F(Simulator, AnswersRequestsAndRefusesBadOnesWhole) {
    const struct {
        vr::TrackedDeviceIndex_t unDevice;
        const char* pchRequest;
        const char* pchResponseStart;
    } k_script[] = {
        {0, "input /proximity", "1"},
        {0, "haptics", "error: unknown request"},
        {0, "pose 1 2", "error: too few arguments"},
        {0, "pose 1 2 3 4 5 6 7", "error: too many arguments"},
        {0, "pose 1 2x 3", "error: '2x' is no number"},
        {0, "picture unwritten.png", "error: the panel shows no picture"},
        {1, "haptics", "none"},
        {1, "input /input/trigger/value 0.5", "ok"},
        {1, "input /input/trigger/touch", "1"},
        {1, "input /input/trigger/click", "0"},
        {1, "  input /input/trigger/value 1   /input/thumbstick/x -0.25 ", "ok"},
        {1, "input /input/trigger/click", "1"},
        {2, "input /input/trigger/click", "0"},
        {1, "input /input/thumbstick/x 1 /input/wheel 1", "error: there is no component"},
        {1, "input /input/thumbstick/x nan", "error: nan is not from"},
        {1, "input /input/thumbstick/x", "-0.25"},
        {1, "reset", "ok"},
        {1, "input /input/trigger/touch", "0"},
    };
    for (const auto& [unDevice, pchRequest, pchResponseStart] : k_script) {
        const std::string sResponse = DebugRequest(unDevice, pchRequest);
        EXPECT_TRUE(sResponse.starts_with(pchResponseStart)) << pchRequest << ": " << sResponse;
    }
}

} // namespace
