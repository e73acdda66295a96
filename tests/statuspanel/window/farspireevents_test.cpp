#include "statuspanel/window/farspireevents.h"
#include "statuspanel/window/statuscodes.h"

#include <gtest/gtest.h>

namespace {

TEST(FarspireEventStore, EachEventLivesForItsTypesTimeAfterItWasLastSeen) {
    struct Case_t {
        uint32_t unType;
        double flLifetime;
    };
    for (const Case_t test :
         {Case_t{10001, 4}, Case_t{10002, 0.5}, Case_t{10003, 0.5}, Case_t{10008, 4},
          Case_t{10014, 4}, Case_t{10015, 0}, Case_t{10016, 86400}, Case_t{10017, 4}}) {
        SCOPED_TRACE(test.unType);
        CFarspireEventStore store;
        EXPECT_DOUBLE_EQ(store.Record(0, test.unType, 0, 100), 100 + test.flLifetime);
        // Seen again later: it lives on from then.
        EXPECT_DOUBLE_EQ(store.Record(0, test.unType, 0, 101), 101 + test.flLifetime);
        store.Expire(101 + test.flLifetime);
        EXPECT_TRUE(store.Has(0));
        store.Expire(101 + test.flLifetime + 0.01);
        EXPECT_FALSE(store.Has(0));
    }
}

TEST(FarspireEventStore, TheMostSevereBlockingEventWinsAndWarningsDoNotBlock) {
    CFarspireEventStore store;
    store.Record(7, Farspire_BasestationInternalFault_01, 0, 0);
    EXPECT_EQ(store.GetMostSevere(7), Farspire_BasestationInternalFault_01);
    store.Record(7, Farspire_RecommendControllerUpgradeOverUsb, 0, 0);
    EXPECT_EQ(store.GetMostSevere(7), Farspire_RecommendControllerUpgradeOverUsb);
    EXPECT_EQ(store.GetMostSevere(8), 0u);

    store.Record(9, Farspire_Optical_Basestation_Sync_Warning, 0, 0);
    store.Record(9, Farspire_BasestationFactoryError, 0, 0);
    EXPECT_TRUE(store.HasWarningEvent(9, Farspire_Optical_Basestation_Sync_Warning));
    // A blocking event is never a warning, even when it is there.
    EXPECT_FALSE(store.HasWarningEvent(9, Farspire_BasestationFactoryError));
    EXPECT_FALSE(store.HasWarningEvent(9, Farspire_BasestationSingleBaseModeHint));

    CFarspireEventStore warningsOnly;
    warningsOnly.Record(0, Farspire_Optical_Basestation_Sync_Warning, 0, 0);
    EXPECT_EQ(warningsOnly.GetMostSevere(0), 0u);
}

TEST(FarspireEventStore, ARecordKeepsTheValueItWasFirstSeenWith) {
    CFarspireEventStore store;
    store.Record(0, Farspire_BasestationsSyncOnBeamChannelConflict, 4, 0);
    store.Record(0, Farspire_BasestationsSyncOnBeamChannelConflict, 9, 1);
    EXPECT_EQ(store.GetValue(0, Farspire_BasestationsSyncOnBeamChannelConflict), 4);
    EXPECT_EQ(store.GetValue(0, Farspire_BasestationFactoryError), 0);
    store.Clear(0);
    EXPECT_FALSE(store.Has(0));
}

} // namespace
