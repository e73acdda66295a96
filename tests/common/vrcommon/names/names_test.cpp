/*
 * Checks the texts for enumeration values, the parsing of names back into values, the list of
 * reported device properties and the ranking of start-up errors. Name feeds plain integers to the
 * converters, which lets one table cover known values, the limits of reserved ranges and values
 * without a name. The last test carries its state from step to step, so the order of its sequence
 * matters.
 */
#include "vrcommon/names/enumnames.h"
#include "vrcommon/names/initerrorrank.h"
#include "vrcommon/names/reportedproperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

using namespace vr;

namespace {

template <typename Enum>
std::string Name(const char* (*pToString)(Enum), int nValue) {
    // The text is copied into a string at once, so a later call of the same converter cannot
    // change a result already in the table.
    return pToString(Enum(nValue));
}

TEST(EnumNames, ValuesAreNamedOrDescribed) {
    // Pairs such as 10000 and 10001 stand on either side of a range's end. Most values without a
    // name keep their number in the text, but the calibration state gives an empty one, and init
    // error 141 has its symbolic name as its message.
    const std::pair<std::string, const char*> cases[] = {
        {Name(ETrackedDevicePropertyToString, 5151), "Prop_ParentContainer"},
        {Name(ETrackedDevicePropertyToString, 5150), "Prop_DisplayHiddenArea_5150"},
        {Name(ETrackedDevicePropertyToString, 10000), "Prop_VendorSpecific_10000"},
        {Name(ETrackedDevicePropertyToString, 11000), "Prop_Unknown_11000"},
        {Name(EVREventTypeToString, 10005), "VREvent_VendorSpecific_Reserved_Start+5"},
        {Name(EVREventTypeToString, 20000), "Unknown EVREventType (20000)"},
        {Name(EVREventTypeToString, -1), "Unknown EVREventType (-1)"},
        {Name(PropertyTypeTagToString, 6), "k_unUnknownPropertyTag_6"},
        {Name(PropertyTypeTagToString, 1001), "k_unTandrilInternal_1001"},
        {Name(PropertyTypeTagToString, 10000), "k_unTandrilInternal_10000"},
        {Name(PropertyTypeTagToString, 10001), "k_unUnknownPropertyTag_10001"},
        {Name(ETrackedControllerRoleToString, 4), "ETrackedControllerRole_4"},
        {Name(EVRRenderModelErrorToString, 304), "VRRenderModelError_TooManyVertices (304)"},
        {Name(EVRRenderModelErrorToString, 306), "Unknown render model error (306)"},
        {Name(EVROverlayErrorToString, 28), "Unknown EVROverlayError (28)"},
        {Name(ChaperoneCalibrationStateName, 2), ""},
        {Name(EVRInitErrorToString, 108), "VRInitError_Init_HmdNotFound"},
        {Name(EVRInitErrorToMessage, 108), "Hmd Not Found (108)"},
        {Name(EVRInitErrorToMessage, 141), "VRInitError_Init_WebShellStartupFailed"},
        {Name(EVRInitErrorToMessage, 999), "Unknown error (999)"},
    };
    for (const auto& [sActual, pchExpected] : cases)
        EXPECT_EQ(sActual, pchExpected);
}

TEST(EnumNames, ADescriptionOutlastsOtherThreadsAndOtherEnumerations) {
    const char* pchText = EVRButtonIdToString(EVRButtonId(8));
    // The same converter runs on another thread and a different one on this thread; neither may
    // overwrite the text that pchText points to. The join makes sure that the thread has finished
    // before the check.
    std::thread([] { EVRButtonIdToString(EVRButtonId(9)); }).join();
    EVRInputErrorToString(EVRInputError(99));
    EXPECT_STREQ(pchText, "Unknown EVRButtonId (8)");
}

TEST(EnumNames, WholeNamesParseInAnyCase) {
    EXPECT_EQ(ETrackerRoleFromString("TRACKERROLE_KEYBOARD"), TrackerRole_Keyboard);
    EXPECT_EQ(ETrackedControllerRoleFromString("trackedcontrollerrole_max"), 5);
    // The text made up for a value without a name parses back to that value, while a mere part of
    // a name, as below, gives the invalid value.
    EXPECT_EQ(ETrackedControllerRoleFromString("ETrackedControllerRole_4"), 4);
    EXPECT_EQ(ETrackedControllerRoleFromString("LeftHand"), TrackedControllerRole_Invalid);
    EXPECT_EQ(ETrackedDeviceClassFromString("TrackedDeviceClass_H"), TrackedDeviceClass_Invalid);
    EXPECT_EQ(EInputValueVisibilityFromString("InputValueVisibility_Public"), 3);
}

TEST(ReportedProperties, EveryOneHasANameAndAppearsInItsPlace) {
    const auto ids = GetReportedDevicePropertyIds();
    // This must stop the test on failure, as the next lines index into the list.
    ASSERT_EQ(ids.size(), 101u);
    EXPECT_EQ(ids[40], Prop_PreviousUniverseId_Uint64_deprecated);
    EXPECT_EQ(ids.back(), Prop_NamedIconPathDeviceAlertLow_String);
    EXPECT_EQ(std::ranges::count_if(ids, IsDeviceIdentityProperty), 6);
    for (const ETrackedDeviceProperty eId : ids)
        EXPECT_FALSE(Name(ETrackedDevicePropertyToString, eId).starts_with("Prop_Unknown")) << eId;
}

TEST(WorstInitError, OnlyAHigherRankReplacesIt) {
    const struct {
        int nError;
        int nWorstAfter;
    } sequence[] = {{0, 1},     {200, 1}, {108, 108},  {126, 108},  {212, 212},
                    {208, 212}, {0, 212}, {1108, 212}, {1107, 1107}};

    EVRInitError eWorst = VRInitError_Unknown;
    int32_t nRank = 0;
    // Rank decides, not the number: 126 does not replace 108, and 1108 leaves 212 in place
    // although 1107 then replaces it.
    for (const auto& [nError, nWorstAfter] : sequence) {
        UpdateWorstInitError(&eWorst, &nRank, EVRInitError(nError));
        EXPECT_EQ(eWorst, nWorstAfter) << "after " << nError;
    }

    nRank = 0;
    // Without a place for the error the rank stays untouched too, although this error raised it
    // above.
    UpdateWorstInitError(nullptr, &nRank, VRInitError_Init_HmdNotFound);
    EXPECT_EQ(nRank, 0);
}

} // namespace
