// An OpenXR application on the outside maker's headset.

#include "support/openxr/xrapplication.h"

#include "haldensystem.h"
#include "scriptedguardian.h"

#include <cmath>

using namespace support;

namespace {

using HaldenOpenXr = HaldenSystem;

TEST_F(HaldenOpenXr, AnUnevenFieldOfViewKeepsItsUpAndItsDown) {
    Control([](HaldenControl_t& control) {
        // Scripted before the system starts, so the headset is described this way from the
        // beginning. Up and down must differ, or an exchange of the two would go unseen.
        for (OvrFovPort_t& fov : control.hmdDesc.defaultEyeFov)
            fov = {.flUpTan = 1.0f, .flDownTan = 0.8f, .flLeftTan = 1.0f, .flRightTan = 1.0f};
    });
    StartHeadsetAlone();
    CXrApplication app;
    XR_CHECK(app.CreateSession());
    XR_CHECK(app.BeginSession());
    auto frame = Typed<XrFrameState>();
    // Waiting for a frame supplies the predicted display time for which the views are located
    // below.
    XR_CHECK(xrWaitFrame(app.session, nullptr, &frame));
    const auto info =
        Typed<XrViewLocateInfo>({.viewConfigurationType = app.k_eStereo,
                                 .displayTime = frame.predictedDisplayTime,
                                 .space = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE)});
    auto state = Typed<XrViewState>();
    std::vector views(2, Typed<XrView>());
    uint32_t unCount = 0;
    XR_CHECK(xrLocateViews(app.session, &info, &state, 2, &unCount, views.data()));
    for (const XrView& view : views) {
        // The tangents come back as angles, about 0.785 up and -0.675 down, since OpenXR counts
        // downward angles as negative.
        EXPECT_FLOAT_EQ(view.fov.angleUp, std::atan(1.0f));
        EXPECT_FLOAT_EQ(view.fov.angleDown, -std::atan(0.8f));
    }
}

TEST_F(HaldenOpenXr, TheStageIsTheGuardiansPlayArea) {
    // The guardian has to be in place before the headset starts and the application asks for its
    // bounds.
    Control([](HaldenControl_t& control) { Guardian_t().Apply(control); });
    StartHeadsetAlone();
    CXrApplication app;
    XR_CHECK(app.CreateSession());
    XrExtent2Df bounds{};
    XR_CHECK(xrGetReferenceSpaceBoundsRect(app.session, XR_REFERENCE_SPACE_TYPE_STAGE, &bounds));
    EXPECT_FLOAT_EQ(bounds.width, 3.0f);
    // The bounds lie flat on the floor, so height here is the depth of the play area: 3 m wide and
    // 2 m deep.
    EXPECT_FLOAT_EQ(bounds.height, 2.0f);
}

TEST_F(HaldenOpenXr, TheRuntimeSaysWhenItActsForTheOtherMakersPlugin) {
    // The setting is written before the system and the application start, so it is there when the
    // runtime is asked for its name.
    SetSetting("openxr", "metaUnityPluginCompatibility", 1);
    StartHeadsetAlone();
    CXrApplication app;
    auto properties = Typed<XrInstanceProperties>();
    XR_CHECK(xrGetInstanceProperties(app.instance, &properties));
    // Only the end of the name is fixed, so whatever comes before the suffix may change without
    // breaking the test.
    EXPECT_TRUE(std::string(properties.runtimeName).ends_with(" in Meta compatibility mode"))
        << properties.runtimeName;
}

} // namespace
