#include "support/headset/headsetpicture.h"
#include "support/system/runningsystem.h"

#include <gmock/gmock.h>

#include <sstream>
#include <string>
#include <vector>

using namespace support;
using namespace testing;

namespace {

/// The pixels of the cubes' blue faces in some rows of one eye.
struct Patch_t {
    int nPixels = 0;
    double flX = 0;
};

Patch_t FindBlue(const Picture_t& picture, int nEye, float flLeft, float flRight, float flTop,
                 float flBottom) {
    const uint32_t unEyeWidth = picture.unWidth / 2;
    Patch_t patch;
    for (uint32_t y = flTop * picture.unHeight; y < flBottom * picture.unHeight; ++y) {
        for (uint32_t x = flLeft * unEyeWidth; x < flRight * unEyeWidth; ++x) {
            if (picture.At(nEye * unEyeWidth + x, y).IsNear(k_blue, 40))
                ++patch.nPixels, patch.flX += x;
        }
    }
    patch.flX /= std::max(patch.nPixels, 1);
    return patch;
}

Patch_t FindCubeAhead(const Picture_t& picture, int nEye) {
    return FindBlue(picture, nEye, 0.3f, 0.7f, 0.4f, 0.56f);
}

/// Left of the middle and below it, where nothing else is.
int CountLeftHand(const Picture_t& picture) {
    return FindBlue(picture, 0, 0.15f, 0.45f, 0.57f, 0.9f).nPixels;
}

/// The lines of the output that are neither hello_xr's nor its validation layer's: each of
/// hello_xr's lines starts with the time in brackets, and whatever the runtime printed into the
/// program's terminal would not.
std::vector<std::string> ForeignLines(const std::string& sOutput) {
    std::vector<std::string> foreign;
    std::istringstream lines(sOutput);
    for (std::string sLine; std::getline(lines, sLine);) {
        if (!sLine.empty() && !sLine.starts_with('[') && !sLine.starts_with("Core Validation"))
            foreign.push_back(sLine);
    }
    return foreign;
}

class HelloXr : public RunningSystem, public WithParamInterface<const char*> {};

TEST_P(HelloXr, RunsUnchangedAndFollowsHeadAndHands) {
    std::optional<CVirtualDesktop> desktop;
    if (GetParam() == std::string_view("OpenGL"))
        desktop.emplace(static_cast<CPrivateFolders&>(*this), CVirtualDesktop::WithVideoModes_t{});
    CChildProcess program = StartStockProgram(
        {.arguments = {"hello_xr", "-g", GetParam()},
         .environment = {{"XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json")},
                         {"XR_ENABLE_API_LAYERS", "XR_APILAYER_LUNARG_core_validation"},
                         {"XR_CORE_VALIDATION_EXPORT_TYPE", "text"}}});
    const auto picture = WaitForHeadsetPicture([](const Picture_t& shown) {
        return FindCubeAhead(shown, 1).nPixels > 0 && CountLeftHand(shown) > 0;
    });
    ASSERT_TRUE(picture);
    EXPECT_GT(FindCubeAhead(*picture, 0).flX, FindCubeAhead(*picture, 1).flX + 5);

    // Grabbing shrinks the hand's cube, and makes it buzz.
    ASSERT_EQ(DebugRequest(1, "input /input/grip/value 1"), "ok");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const Picture_t& shown) {
        return CountLeftHand(shown) < CountLeftHand(*picture) / 2;
    }));
    EXPECT_TRUE(
        WaitFor([&] { return Value(DebugRequest(1, "haptics"), HasSubstr("amplitude=0.5")); }));

    // From further back, the cube that stands where the head was comes into view.
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 1"), "ok");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const Picture_t& shown) {
        return FindCubeAhead(shown, 0).nPixels > 2 * FindCubeAhead(*picture, 0).nPixels;
    }));

    program.CloseInput();
    const std::string sOutput = program.ReadAll();
    EXPECT_THAT(sOutput, AllOf(HasSubstr("XR_SESSION_STATE_FOCUSED"), Not(HasSubstr("VALID_")),
                               Not(HasSubstr("[Error"))));
    EXPECT_THAT(ForeignLines(sOutput), IsEmpty());
    EXPECT_EQ(program.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(, HelloXr, Values("Vulkan", "Vulkan2", "OpenGL"),
                         [](const auto& info) { return info.param; });

} // namespace
