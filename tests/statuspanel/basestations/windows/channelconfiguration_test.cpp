/*
 * Tests the logic behind the channel configuration window without a window, a radio or a
 * simulator. Entries are built by hand or merged from scan records, then passed to the functions
 * that plan channel changes, find an entry, read a radio's answer, judge firmware versions and
 * time the identify blink. The planner takes its random source as an argument, so the tests seed
 * it and check rules that hold for whichever channel is drawn. Throughout, a channel of -1 means
 * that none is known or none could be given.
 */
#include "statuspanel/basestations/windows/channelconfiguration.h"

#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The few entry values that matter to the planner; nRssi is negative, and a value closer to zero
// is a stronger signal.
struct Station_t {
    const char* pchName;
    int32_t nRssi;
    int32_t nHits;
    int32_t nChannel;
};

// Entries keep the order of the stations, so an index in a test case is also the nEntryIndex of a
// job.
std::vector<BaseStationConfigEntry_t> MakeEntries(const std::vector<Station_t>& stations) {
    std::vector<BaseStationConfigEntry_t> entries;
    for (const Station_t& station : stations) {
        BaseStationConfigEntry_t& entry = entries.emplace_back();
        entry.scan.strName = station.pchName;
        entry.scan.nRssi = station.nRssi;
        entry.scan.nHits = station.nHits;
        entry.properties.nChannel = station.nChannel;
    }
    return entries;
}

/// The channels after the plan is carried out.
std::vector<int> ChannelsAfter(const std::vector<BaseStationConfigEntry_t>& entries,
                               const std::vector<ChannelJob_t>& jobs) {
    // Starts from the present channels and overwrites those that have a job; a job without a free
    // channel leaves -1 in its place.
    std::vector<int> channels;
    for (const BaseStationConfigEntry_t& entry : entries)
        channels.push_back(entry.properties.nChannel);
    for (const ChannelJob_t& job : jobs)
        channels[job.nEntryIndex] = job.nNewChannel;
    return channels;
}

// Wraps std::rand so that std::srand decides what the planner draws.
int Random() {
    return std::rand();
}

// One set of stations and the plan expected for it; moved also includes the entries counted in
// unLeftWithout.
struct PlanCase_t {
    const char* pchName;
    std::vector<Station_t> stations;
    /// Entry indices that get a job, in order.
    std::vector<int> moved;
    /// How many of those get no free channel.
    size_t unLeftWithout;
};

class ChannelPlan : public ::testing::TestWithParam<PlanCase_t> {};

// Puts three stations on channel 1 and one on each of channels 2 to 16 except nFree. With 16 that
// makes 17 stations and one free channel; with 0 nothing is skipped, so 18 stations fill all
// channels.
std::vector<Station_t> AllChannelsTakenBut(int nFree) {
    // The first station is the weakest of the three at -70, so it stays and entries 1 and 2 have
    // to move.
    std::vector<Station_t> stations{
        {"FSX-00000001", -70, 5, 1}, {"FSX-00000002", -60, 5, 1}, {"FSX-00000003", -50, 5, 1}};
    for (int nChannel = 2; nChannel <= 16; ++nChannel) {
        if (nChannel != nFree)
            stations.push_back({"FSX-000000F0", -90, 1, nChannel});
    }
    return stations;
}

TEST_P(ChannelPlan, OnlyTheStrongerStationsOfAChannelMoveAndOnlyToFreeChannels) {
    const PlanCase_t& planCase = GetParam();
    const std::vector<BaseStationConfigEntry_t> entries = MakeEntries(planCase.stations);
    // Twenty seeds vary the drawn channels, while the moved entries and the number left without a
    // channel must stay the same.
    for (unsigned int unSeed = 1; unSeed <= 20; ++unSeed) {
        std::srand(unSeed);
        const std::vector<ChannelJob_t> jobs = PlanChannelChanges(entries, Random);

        std::vector<int> moved;
        // The planner only proposes jobs, so none may already be marked as attempted or as
        // requested by the user.
        for (const ChannelJob_t& job : jobs) {
            moved.push_back(job.nEntryIndex);
            EXPECT_FALSE(job.bAttempted);
            EXPECT_FALSE(job.bRequestedByUser);
        }
        EXPECT_EQ(moved, planCase.moved) << "seed " << unSeed;
        EXPECT_EQ(static_cast<size_t>(
                      std::count_if(jobs.begin(), jobs.end(),
                                    [](const ChannelJob_t& job) { return job.nNewChannel == -1; })),
                  planCase.unLeftWithout);

        // A new channel was free before, and no two stations are given the same one.
        std::set<int> used;
        for (const BaseStationConfigEntry_t& entry : entries)
            used.insert(entry.properties.nChannel);
        // The set's insert reports false for a value it already holds, which reveals a channel
        // handed out twice.
        std::set<int> given;
        for (const ChannelJob_t& job : jobs) {
            // Several jobs may carry -1 at once, so these are left out of the range and uniqueness
            // checks.
            if (job.nNewChannel == -1)
                continue;
            EXPECT_GE(job.nNewChannel, 1);
            EXPECT_LE(job.nNewChannel, 16);
            EXPECT_FALSE(used.contains(job.nNewChannel)) << job.nNewChannel;
            EXPECT_TRUE(given.insert(job.nNewChannel).second) << job.nNewChannel;
        }
    }
}

// In each shared channel the weakest signal stays: of -60 and -80 on channel 5, entry 0 moves.
// With equal signals the one with fewer hits stays, so 3 against 8 hits moves entry 1. Unknown
// channels cause no conflict. In the fourth case entry 0 leaves channel 3 and entry 3 leaves
// channel 7, listed by index. With only channel 16 free, two movers share one channel, so one gets
// -1; with none free, both do.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelPlan,
    ::testing::Values(PlanCase_t{"TheWeakestKeepsItsChannel",
                                 {{"FSX-1A2B3C4D", -60, 10, 5}, {"FSX-5E6F7A8B", -80, 10, 5}},
                                 {0},
                                 0},
                      PlanCase_t{"OnEqualSignalFewerHitsKeepTheChannel",
                                 {{"FSX-1A2B3C4D", -70, 3, 9}, {"FSX-5E6F7A8B", -70, 8, 9}},
                                 {1},
                                 0},
                      PlanCase_t{"NoConflictNoJob",
                                 {{"FSX-1A2B3C4D", -60, 10, 1},
                                  {"FSX-5E6F7A8B", -80, 10, 2},
                                  {"FSX-00C0FFEE", -50, 1, -1}},
                                 {},
                                 0},
                      PlanCase_t{"JobsComeInEntryOrder",
                                 {{"FSX-00000001", -40, 1, 3},
                                  {"FSX-00000002", -90, 1, 7},
                                  {"FSX-00000003", -95, 1, 3},
                                  {"FSX-00000004", -50, 1, 7}},
                                 {0, 3},
                                 0},
                      PlanCase_t{
                          "MoreConflictsThanFreeChannels", AllChannelsTakenBut(16), {1, 2}, 1},
                      PlanCase_t{"NoFreeChannelAtAll", AllChannelsTakenBut(0), {1, 2}, 2}),
    [](const ::testing::TestParamInfo<PlanCase_t>& info) { return info.param.pchName; });

// Applies the plan and looks at the result: the weaker station keeps channel 5, and the other ends
// on some real channel that is not 5.
TEST(ChannelPlanOutcome, TwoStationsOnOneChannelEndOnTwoChannels) {
    const std::vector<BaseStationConfigEntry_t> entries =
        MakeEntries({{"FSX-1A2B3C4D", -60, 10, 5}, {"FSX-5E6F7A8B", -80, 10, 5}});
    const std::vector<int> channels = ChannelsAfter(entries, PlanChannelChanges(entries, Random));
    EXPECT_EQ(channels[1], 5);
    EXPECT_NE(channels[0], 5);
    EXPECT_NE(channels[0], -1);
}

// Builds a second-generation scan record. The tracking arguments give three states: a device index
// of 0 or more is tracked now, bTracked with index -1 was tracked before, and neither is
// untracked.
BaseStationScan_t Record(const char* pchName, const char* pchAddress, int32_t nRssi,
                         bool bTracked = false, int32_t nDeviceIndex = -1) {
    BaseStationScan_t record;
    record.nKind = 2;
    record.strName = pchName;
    record.strAddress = pchAddress;
    record.nRssi = nRssi;
    record.bTracked = bTracked;
    record.nDeviceIndex = nDeviceIndex;
    return record;
}

// The merge asks this for a station's name; answering false keeps highlighting out of the result.
bool NoneHighlighted(const QString&) {
    return false;
}

// Offers 34 records, of which the update-mode one is left out although its signal is the
// strongest; the remaining 33 exceed the limit and are cut from the weak end.
TEST(ScanMerge, BestStationsFirstUpdateModeLeftOutAndAtMost25) {
    QVector<BaseStationScan_t> records;
    records.push_back(Record("FSX-DFU", "C0FFEE000013", -10));
    records.push_back(Record("FSX-00000001", "C0FFEE000001", -40));
    records.push_back(Record("FSX-00000002", "C0FFEE000002", -90, true));
    // Weaker than the untracked station before it, as is the next one, so their place at the front
    // can only come from being tracked.
    records.push_back(Record("FSX-00000003", "C0FFEE000003", -95, true, 4));
    std::vector<std::string> names;
    // Thirty stations from -99 down to -128. They share one address but have different names, so
    // the merge must not fold them into one entry.
    for (int nStation = 0; nStation < 30; ++nStation) {
        names.push_back("FSX-FFFFFF" + std::to_string(10 + nStation));
        records.push_back(Record(names.back().c_str(), "AAAAAAAAAAAA", -99 - nStation));
    }

    std::vector<BaseStationConfigEntry_t> entries;
    MergeScanRecords(entries, records, NoneHighlighted);
    ASSERT_EQ(entries.size(), k_unMaxConfigEntries);
    EXPECT_EQ(entries[0].scan.strName, "FSX-00000003") << "tracked now comes first";
    EXPECT_EQ(entries[1].scan.strName, "FSX-00000002") << "then tracked before";
    EXPECT_EQ(entries[2].scan.strName, "FSX-00000001") << "then the strongest signal";
    for (const BaseStationConfigEntry_t& entry : entries) {
        EXPECT_NE(entry.scan.strName, "FSX-DFU");
        EXPECT_NE(entry.scan.strName, names.back()) << "the weakest was dropped";
        // Nothing has been read from a new entry's station yet, so channel and power state hold
        // -1.
        EXPECT_EQ(entry.properties.nChannel, -1);
        EXPECT_EQ(entry.properties.nPowerState, -1);
    }
}

// Merges twice with changes in between, as repeated scans do, to show what survives for a station
// that has been read and for one that has not.
TEST(ScanMerge, AKnownStationKeepsWhatWasReadAndAnUnknownOneIsReadAgain) {
    std::vector<BaseStationConfigEntry_t> entries;
    MergeScanRecords(
        entries,
        {Record("FSX-1A2B3C4D", "C0FFEE000012", -60), Record("FSX-5E6F7A8B", "C0FFEE000022", -80)},
        NoneHighlighted);
    // Entry 0 gets a channel and a radio version, as after a successful read. Entry 1 gets an
    // attempt and a version but keeps channel -1.
    entries[0].properties.nChannel = 5;
    entries[0].properties.nRadioVersion = 600;
    entries[1].bConnectionAttempted = true;
    entries[1].properties.nRadioVersion = 700;

    // The first name returns with lower-case digits and must still match its entry. The
    // highlighted name belongs to neither station.
    MergeScanRecords(
        entries,
        {Record("FSX-1a2b3c4d", "C0FFEE000012", -50), Record("FSX-5E6F7A8B", "C0FFEE000022", -80)},
        [](const QString& sName) { return sName == "FSX-00000009"; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].scan.nRssi, -50) << "the new record was taken";
    EXPECT_EQ(entries[0].properties.nChannel, 5);
    EXPECT_EQ(entries[0].properties.nRadioVersion, 600u);
    // Without a known channel the attempt mark is cleared and version 700 goes back to 0, so the
    // station can be read again.
    EXPECT_FALSE(entries[1].bConnectionAttempted);
    EXPECT_EQ(entries[1].properties.nRadioVersion, 0u);
}

// Case is ignored in the digits of the name and in the address, but "fsx-" in lower case finds
// nothing. An address one character short, an empty text and an unknown name each give -1.
TEST(FindConfigEntry, ByNameOrByAddressIgnoringCase) {
    std::vector<BaseStationConfigEntry_t> entries;
    MergeScanRecords(entries, {Record("FSX-1A2B3C4D", "C0FFEE000012", -60)}, NoneHighlighted);
    struct Lookup_t {
        const char* pchText;
        int nIndex;
    };
    for (const Lookup_t& lookup :
         {Lookup_t{"FSX-1A2B3C4D", 0}, Lookup_t{"FSX-1a2b3c4d", 0}, Lookup_t{"c0ffee000012", 0},
          Lookup_t{"fsx-1A2B3C4D", -1}, Lookup_t{"C0FFEE00001", -1}, Lookup_t{"", -1},
          Lookup_t{"FSX-00000000", -1}})
        EXPECT_EQ(FindConfigEntry(entries, QString::fromLatin1(lookup.pchText)), lookup.nIndex)
            << lookup.pchText;
}

// The answer's keys are the decimal values of the request bits. A member whose type does not fit
// its field must be skipped without spoiling the others.
TEST(RadioAnswer, MistypedMembersLeaveTheFieldsAsTheyWere) {
    Json::Value answer;
    ASSERT_EQ(Json_ParseString(R"({"16": "C0FFEE000012", "32": 7, "64": "x", "128": 3,
                                   "256": 600, "512": {"a": 1}, "1024": "Maker",
                                   "2048": null, "8192": 2, "16384": [5]})",
                               answer),
              JsonResult_Ok);
    BaseStationRadioProperties_t properties;
    // These values are set beforehand so that a field left alone can be told from one that was
    // reset.
    properties.sFirmwareVersion = "before";
    properties.nBootloaderVersion = 9;
    properties.sHardwareRevision = "rev";
    properties.sModel = "model";
    // The mask 0x7FE0 covers the bits from 32 to 16384. Bit 16 is not in it, so the address stays
    // empty although the answer holds one; 4096 is asked for but absent, which must do no harm.
    ReadRadioProperties(answer, 0x7FE0, &properties);
    EXPECT_EQ(properties.sAddress, "") << "not asked for";
    EXPECT_EQ(properties.sFirmwareVersion, "before");
    EXPECT_EQ(properties.nBootloaderVersion, 9u);
    EXPECT_EQ(properties.nMcuVersion, 3u);
    EXPECT_EQ(properties.nRadioVersion, 600u);
    EXPECT_EQ(properties.sHardwareRevision, "rev");
    EXPECT_EQ(properties.sManufacturer, "Maker");
    EXPECT_EQ(properties.sModel, "model");
    EXPECT_EQ(properties.nPowerState, 2);
    EXPECT_EQ(properties.nChannel, -1);

    // Asking for bit 16 alone now takes the address from the same answer.
    ReadRadioProperties(answer, 0x10, &properties);
    EXPECT_EQ(properties.sAddress, "C0FFEE000012");
}

// Radio version 256 still needs an update and 257 does not, given a known MCU version. An MCU
// version of 0 asks for an update even beside radio version 600.
TEST(RadioAnswer, OldFirmwareNeedsAnUpdate) {
    struct Versions_t {
        uint32_t nRadio;
        uint32_t nMcu;
        bool bNeedsUpdate;
    };
    for (const Versions_t& versions : {Versions_t{256, 10, true}, Versions_t{257, 10, false},
                                       Versions_t{600, 0, true}, Versions_t{0, 0, true}}) {
        BaseStationRadioProperties_t properties;
        properties.nRadioVersion = versions.nRadio;
        properties.nMcuVersion = versions.nMcu;
        EXPECT_EQ(NeedsFirmwareUpdate(properties), versions.bNeedsUpdate)
            << versions.nRadio << " " << versions.nMcu;
    }
}

// Time is passed in as seconds, so the test needs no waiting. The blink ends only when ten seconds
// have passed since flStart and an answer has come.
TEST(IdentifyBlink, BlinksForTenSecondsAndUntilTheStationAnswered) {
    IdentifyBlink_t blink;
    blink.flStart = 100;
    EXPECT_EQ(blink.Tick(100.25), IdentifyBlink_t::Tick_ShowHover);
    EXPECT_EQ(blink.Tick(100.5), IdentifyBlink_t::Tick_ShowNormal);
    // The answer comes after one second but does not shorten the blink: 109.9 still shows it, and
    // 110.0 is exactly ten seconds after the start.
    blink.flAnswer = 101;
    EXPECT_EQ(blink.Tick(109.9), IdentifyBlink_t::Tick_ShowHover) << "ten seconds first";
    EXPECT_EQ(blink.Tick(110.0), IdentifyBlink_t::Tick_Over);
    EXPECT_FALSE(blink.IsBlinking());

    // flAnswer is never set here, so even 400 seconds after the start the blink is not over.
    IdentifyBlink_t unanswered;
    unanswered.flStart = 100;
    EXPECT_NE(unanswered.Tick(500), IdentifyBlink_t::Tick_Over) << "no answer, no end";
}

} // namespace
