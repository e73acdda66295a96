/*
 * Joins the running system as an overlay application, puts the head at 1.6 m, and judges the room
 * by sampling the middle of each eye's picture.
 */
#include "support/system/emptyroom.h"

#include "tandril/tandril_api.h"

using namespace support;
using namespace vr;

bool ShowsSomethingAhead(const HeadsetPicture_t& picture, int nEye) {
    constexpr int k_nSteps = 16;
    for (int nRow = 0; nRow <= k_nSteps; ++nRow) {
        for (int nColumn = 0; nColumn <= k_nSteps; ++nColumn) {
            // The grid has 17 by 17 points from 0.35 to 0.65 of the view; step 8 gives 0.35 + 0.3
            // * 8 / 16 = 0.5, the centre.
            const float flU = 0.35f + 0.3f * nColumn / k_nSteps;
            const float flV = 0.35f + 0.3f * nRow / k_nSteps;
            if (!picture.AtEye(nEye, flU, flV).IsNear(k_black, 8))
                return true;
        }
    }
    return false;
}

void EmptyRoom::SetUp() {
    RunningSystem::SetUp();
    ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
    ASSERT_NE(SceneMixer(), nullptr);
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
}

EmptyRoom::~EmptyRoom() {
    VR_ShutdownInternal();
}

bool EmptyRoom::WaitForSomethingAhead(bool bShown) {
    return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
               // Both eyes must agree within one picture.
               return ShowsSomethingAhead(picture, 0) == bShown &&
                      ShowsSomethingAhead(picture, 1) == bShown;
           })
        .has_value();
}
