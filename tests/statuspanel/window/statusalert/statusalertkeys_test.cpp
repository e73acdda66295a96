// Which texts the status alert shows for a device's condition, and the code beside them.

#include "statuspanel/window/statusalert/quarnstatusalertlabel.h"
#include "statuspanel/window/statusalert/statusalertkeys.h"

#include <gtest/gtest.h>

namespace {

struct AlertCase_t {
    int32_t nStatusError;
    int32_t nInitError;
    const char* pchInitName;
    bool bInitHeaderTranslated;
    StatusAlertKeys_t expectedKeys;
    const char* pchExpectedCode;
};

StatusAlertCondition_t Condition(const AlertCase_t& c) {
    return {.nStatusError = c.nStatusError,
            .nInitError = c.nInitError,
            .nChaperoneState = 200,
            .nFarspireEvent = 10008,
            .sStatusErrorName = "StatusName",
            .sInitErrorName = c.pchInitName,
            .sChaperoneStateName = "ChaperoneName",
            .sFarspireEventName = "FarspireName"};
}

TEST(StatusAlertKeys, FollowTheDevicesCondition) {
    const char* pchIpc = "VRInitError_IPC_Failed";
    const AlertCase_t cases[] = {
        {-101,
         301,
         "VRInitError_IPC_ConnectFailed",
         false,
         {pchIpc, "VRInitError_IPC_ConnectFailed", pchIpc},
         "(301)"},
        {-101,
         108,
         "VRInitError_Init_HmdNotFound",
         false,
         {"VRInitError_Init_HmdNotFound", "VRInitError_Init_HmdNotFound",
          "VRInitError_Init_HmdNotFound"},
         "(108)"},
        {-701,
         0,
         "VRInitError_None",
         false,
         {"LumetraServiceNeedsInstallation", "LumetraServiceNeedsInstallation",
          "LumetraServiceNeedsInstallation"},
         ""},
        {-401,
         0,
         "VRInitError_None",
         false,
         {"ChaperoneName", "ChaperoneName", "ChaperoneName"},
         "(C200)"},
        {-601,
         0,
         "VRInitError_None",
         false,
         {"FarspireName", "FarspireName", "FarspireName"},
         "(10008)"},
        {-201,
         436,
         "VRInitError_Compositor_Unavailable",
         false,
         {"VRInitError_Compositor_Unavailable", "VRInitError_Compositor_Unavailable",
          "VRInitError_Compositor_Unavailable"},
         "(436)"},
        {-201, 0, "VRInitError_None", true, {"StatusName", "StatusName", "StatusName"}, "(-201)"},
        {-201,
         405,
         "VRInitError_Compositor_UnableToCreateDevice",
         true,
         {"VRInitError_Compositor_UnableToCreateDevice",
          "VRInitError_Compositor_UnableToCreateDevice",
          "VRInitError_Compositor_UnableToCreateDevice"},
         "(405)"},
        {-201,
         405,
         "VRInitError_Compositor_UnableToCreateDevice",
         false,
         {"StatusName", "StatusName", "StatusName"},
         "(405)"},
        {-203, 0, "VRInitError_None", false, {"StatusName", "StatusName", "StatusName"}, "(-203)"},
        {-203,
         12,
         "VRInitError_Other",
         false,
         {"StatusName", "StatusName", "StatusName"},
         "(-203)"},
        {-501, 0, "VRInitError_None", false, {"StatusName", "StatusName", "StatusName"}, "(-501)"},
    };
    for (const AlertCase_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nStatusError << "/" << c.nInitError);
        const StatusAlertCondition_t condition = Condition(c);
        const auto hasHeader = [&](const QString& sKey) {
            return c.bInitHeaderTranslated && sKey == c.pchInitName;
        };
        EXPECT_EQ(ChooseStatusAlertKeys(condition, hasHeader), c.expectedKeys);
        EXPECT_EQ(FormatStatusAlertErrorCode(condition), c.pchExpectedCode);
    }
}

TEST(StatusAlertKeys, AHeaderWithoutInitErrorMakesNoEntry) {
    const StatusAlertCondition_t noError{.nStatusError = -101,
                                         .sInitErrorName = "VRInitError_None"};
    EXPECT_TRUE(IsInvalidStatusAlertKey(ChooseStatusAlertKeys(noError, {}).sHeader));
    EXPECT_TRUE(IsInvalidStatusAlertKey("vrIniterror_NONE_x"));
    EXPECT_FALSE(IsInvalidStatusAlertKey("VRInitError_IPC_Failed"));
}

TEST(StatusAlertLinks, ShowTheirTextAndUrlAsTheyAre) {
    const QColor blue(10, 20, 200);
    EXPECT_EQ(FormatStatusAlertLink("Restart", "statuspanel://restart", blue),
              "<a style ='color: rgb(10,20,200);' href='statuspanel://restart'>Restart</a>");
    EXPECT_EQ(FormatStatusAlertLink("<b>%1 & more</b>", "x' onclick='y", blue),
              "<a style ='color: rgb(10,20,200);' href='x&#39; onclick=&#39;y'>"
              "&lt;b&gt;%1 &amp; more&lt;/b&gt;</a>");
}

} // namespace
