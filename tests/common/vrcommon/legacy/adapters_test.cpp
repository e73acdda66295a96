/*
 * Calls older interface versions through their adapters and checks that callers of those versions
 * still get what they expect. The settings and path tests go through an adapter to the current
 * manager, then look at the returned values and at the manager's state. The queue test runs no
 * operation; it compares where operations sit in each version of the interface.
 */
#include "support/paths/pathsystem.h"
#include "support/tableplace.h"
#include "tandril/legacy/blockqueue.h"
#include "vrcommon/legacy/pathsadapter.h"
#include "vrcommon/legacy/settingsadapters.h"
#include "vrcommon/settings/settingsmanager.h"

#include <gmock/gmock.h>

using namespace vr;
using support::PlaceOf;
using testing::ElementsAre;

namespace {

using EarlierVersions = support::PathSystem;

TEST_F(EarlierVersions, TheCallersDefaultIsOnlyForSettingsThatHaveNone) {
    CSettingsManager latest;
    ASSERT_EQ(latest.Init({}), VRSettingsError_None);
    CVRSettings_001 adapter(latest);
    IVRSettings_001& settings = adapter;

    // Starts out as an error, so that finding None afterwards proves the call wrote it.
    EVRSettingsError eError = VRSettingsError_UnsetSettingHasNoDefault;
    EXPECT_EQ(settings.GetInt32("wand", "length", 42, &eError), 42);
    EXPECT_EQ(eError, VRSettingsError_None);
    settings.SetInt32("wand", "length", 0, nullptr);
    // A stored 0 is a value like any other and isn't mistaken for an unset one.
    EXPECT_EQ(settings.GetInt32("wand", "length", 42, nullptr), 0);
    // This setting has a default of its own, so the caller's false isn't used.
    EXPECT_TRUE(settings.GetBool("lumetra", "allowAdvPredict", false, nullptr));

    char rchText[4] = "x";
    // With a size of 0 not even a terminator may be written, hence the "x" survives.
    settings.GetString("wand", "wood", rchText, 0, "holly", nullptr);
    EXPECT_STREQ(rchText, "x");
    settings.GetString("wand", "wood", rchText, sizeof(rchText), "holly", &eError);
    // Four bytes hold three characters and the terminator, and the cut text is no error.
    EXPECT_STREQ(rchText, "hol");
    EXPECT_EQ(eError, VRSettingsError_None);
}

TEST_F(EarlierVersions, ShortPathWritesNotifyAndGetTheirResults) {
    CVRPaths_001 paths(m_pathManager);
    const int32_t nValue = 5;
    const PathBatchWrite_001_t write{
        .pBuffer = &nValue, .unBufferSize = sizeof(nValue), .unTag = k_unInt32PropertyTag};
    PathBatchWrite_001_t batch[] = {write, write};
    batch[0].pchPath = "/first";
    batch[1].pchPath = "/second";

    EXPECT_EQ(paths.WritePathBatch(k_ulRootPathContainer, batch, 2), TrackedProp_Success);
    // The handle found for each path is written back into its batch entry.
    EXPECT_EQ(batch[1].ulPath, m_paths.ToHandle("/second"));
    EXPECT_EQ(m_paths.Get<int32_t>(k_ulRootPathContainer, "/second"), 5);
    EXPECT_EQ(std::ranges::count(m_events, VREvent_PathValueWritten, &VREvent_t::eType), 2);
}

TEST(EarlierBlockQueues, OperationsAreWhereTheirCallersExpectThem) {
    // The null pointers passed in carry just a type to choose the interface version; nothing is
    // read through them.
    const auto GetPlaces = []<class Queue>(Queue*) {
        return std::array{PlaceOf(&Queue::AcquireWriteBlock), PlaceOf(&Queue::AcquireReadBlock),
                          PlaceOf(&Queue::ReleaseReadBlock)};
    };
    // In 001 the read operations come one place earlier than in 003, and in 004 all three come one
    // place later than in 003.
    EXPECT_THAT(GetPlaces(static_cast<IVRBlockQueue_001*>(nullptr)), ElementsAre(3, 5, 6));
    EXPECT_THAT(GetPlaces(static_cast<IVRBlockQueue_003*>(nullptr)), ElementsAre(3, 6, 7));
    EXPECT_THAT(GetPlaces(static_cast<IVRBlockQueue_004*>(nullptr)), ElementsAre(4, 7, 8));
}

} // namespace
