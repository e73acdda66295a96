// Where the headset view draws the mirror, what size it asks the compositor for, and in which
// system states it paints at all.
#include "statuspanel/diagnostics/headsetview/headsetviewgeometry.h"

#include <gtest/gtest.h>

namespace {

struct LetterboxCase_t {
    int32_t nViewWidth, nViewHeight;
    uint32_t unPictureWidth, unPictureHeight;
    HeadsetViewRect_t expected;
};

TEST(HeadsetViewLetterbox, CentresTheLargestRectangleOfThePicturesAspect) {
    const LetterboxCase_t k_cases[] = {
        {100, 100, 2, 1, {0, 25, 100, 50}},        // bands above and below
        {400, 100, 2, 1, {100, 0, 200, 100}},      // bands left and right
        {200, 100, 2, 1, {0, 0, 200, 100}},        // the same aspect fills the widget
        {640, 470, 2160, 1200, {0, 57, 640, 355}}, // a headset's mirror in the default window
        {100, 100, 0, 1, {0, 0, 100, 100}},        // no picture size yet: the whole widget
        {0, 100, 2, 1, {0, 0, 0, 100}},
    };
    for (const LetterboxCase_t& c : k_cases) {
        EXPECT_EQ(
            ComputeLetterbox(c.nViewWidth, c.nViewHeight, c.unPictureWidth, c.unPictureHeight),
            c.expected)
            << c.nViewWidth << "x" << c.nViewHeight << " for " << c.unPictureWidth << ":"
            << c.unPictureHeight;
    }
}

struct MirrorCase_t {
    int32_t nViewWidth, nViewHeight;
    bool bCropped;
    float flAspect;
    MirrorSize_t expected;
};

TEST(HeadsetViewMirrorSize, AsksForTwiceASmallWidgetAndNoMoreThanTheScreenCutToTheAspect) {
    const MirrorCase_t k_cases[] = {
        {800, 600, false, 1.0f, {1080, 1080}},
        {2000, 1200, true, 0.0f, {2000, 1200}}, // cropped: the widget's own aspect
        {5000, 3000, true, 0.0f, {3600, 2160}}, // clamped to 3840 × 2160 first
        {100, 400, true, 0.0f, {200, 400}},     // cropped, never narrower than 1:2
        {960, 540, false, 2.0f, {1920, 960}},
        {0, 600, false, 1.0f, {0, 0}}, // an empty widget asks for nothing
    };
    for (const MirrorCase_t& c : k_cases) {
        EXPECT_EQ(ComputeRequestedMirrorSize(c.nViewWidth, c.nViewHeight, c.bCropped, c.flAspect),
                  c.expected)
            << c.nViewWidth << "x" << c.nViewHeight << (c.bCropped ? " cropped" : "");
    }
}

TEST(HeadsetViewPainting, ReadyStatesPaintAndStandbyOnlyWhileTheCompositorRuns) {
    struct Case_t {
        vr::EVRState eState;
        std::optional<bool> bPauseOnStandby;
        bool bPaints;
    };
    const Case_t k_cases[] = {
        {vr::VRState_Ready, std::nullopt, true},
        {vr::VRState_ReadyWithAlert, true, true},
        {vr::VRState_ReadyWithAlertLow, false, true},
        {vr::VRState_Standby, true, false},
        {vr::VRState_Standby, false, true},
        {vr::VRState_Standby, std::nullopt, false},
        {vr::VRState_NotReady, false, false},
        {vr::VRState_Searching, false, false},
        {vr::VRState_SearchingWithAlert, false, false},
        {vr::VRState_Off, false, false},
        {vr::VRState_Undefined, false, false},
    };
    for (const Case_t& c : k_cases) {
        EXPECT_EQ(ShouldPaintHeadsetView(c.eState, c.bPauseOnStandby), c.bPaints)
            << "state " << c.eState << " pause " << c.bPauseOnStandby.value_or(-1);
    }
}

} // namespace
