// The status app's frame timing: which frames the listener hands on from the compositor's ring,
// how the statistics classify and count them, and the CSV file that the history writes.

#include "statuspanel/diagnostics/frametiming/framelistener.h"
#include "statuspanel/diagnostics/frametiming/frameperfstats.h"
#include "statuspanel/diagnostics/frametiming/frametimingcsv.h"
#include "statuspanel/diagnostics/frametiming/timinghistory.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <vector>

namespace {

using vr::FrameTiming_t;

// One present and zero elsewhere is a normal frame; the tests change only the fields that they are
// about.
FrameTiming_t Frame(uint32_t unIndex) {
    FrameTiming_t frame{};
    frame.unSize = sizeof(frame);
    frame.unFrameIndex = unIndex;
    frame.unNumFramePresents = 1;
    return frame;
}

// Both ends are included: Frames(10, 20) gives eleven frames.
std::vector<FrameTiming_t> Frames(uint32_t unFirst, uint32_t unLast) {
    std::vector<FrameTiming_t> frames;
    for (uint32_t i = unFirst; i <= unLast; ++i)
        frames.push_back(Frame(i));
    return frames;
}

// Runs DeliverNewFrames and returns the indices handed to the callback, in call order. The new
// last index, which a poller would pass in next time, goes to punNewLast if the caller wants it.
std::vector<uint32_t> Deliver(const std::vector<FrameTiming_t>& ring, uint32_t unLast,
                              uint32_t* punNewLast = nullptr) {
    std::vector<uint32_t> delivered;
    const uint32_t unNewLast = DeliverNewFrames(
        ring, unLast, [&](const FrameTiming_t& frame) { delivered.push_back(frame.unFrameIndex); });
    if (punNewLast)
        *punNewLast = unNewLast;
    return delivered;
}

TEST(FrameListener, HandsOnEachFrameAfterTheLastOnceAndInOrder) {
    constexpr uint32_t k_none = CQVRFrameListener::k_unNoFrame;
    struct Case_t {
        const char* pchCase;
        std::vector<FrameTiming_t> ring;
        uint32_t unLast;
        std::vector<uint32_t> expected;
    };
    // In the restart case the newest index, 3, lies below the last one seen, 20, so only frame 3
    // is delivered. In the case of lost frames the ring starts at 100, so 21 to 99 are gone; the
    // expected list comes from a call with last index 99, which has no gap, and should be 100 to
    // 227.
    const std::vector<Case_t> cases = {
        {"nothing new", Frames(10, 20), 20, {}},
        {"one new", Frames(10, 21), 20, {21}},
        {"a gap of four", Frames(10, 24), 20, {21, 22, 23, 24}},
        {"the first poll takes only the newest", Frames(10, 24), k_none, {24}},
        {"a restarted compositor starts again at its newest", Frames(0, 3), 20, {3}},
        {"frames older than the ring are gone, the rest follow", Frames(100, 227), 20,
         Deliver(Frames(100, 227), 99)},
        {"an empty ring", {}, 20, {}},
    };
    for (const Case_t& test : cases) {
        EXPECT_EQ(Deliver(test.ring, test.unLast), test.expected) << test.pchCase;
    }
    // Whatever the ring holds twice or out of order is not handed on twice.
    std::vector<FrameTiming_t> ring = Frames(20, 24);
    // The ring now reads 20, 21, 22, 21, 23, 24. When the second 21 is reached, 22 has already
    // been delivered, so it must be passed over without holding up 23 and 24.
    ring.insert(ring.begin() + 3, Frame(21));
    uint32_t unNewLast = 0;
    EXPECT_EQ(Deliver(ring, 20, &unNewLast), (std::vector<uint32_t>{21, 22, 23, 24}));
    EXPECT_EQ(unNewLast, 24u);
}

TEST(FrameListener, AListenerIsKeptOnceAndRemovedOnce) {
    CQVRFrameListener* pListener = CQVRFrameListener::Instance();
    // The plus turns the lambda into a plain function pointer, so every call below passes the same
    // address and the listener can be recognised.
    const auto pfnListener = +[](const FrameTiming_t&) {};
    pListener->AddListener(pfnListener);
    pListener->AddListener(pfnListener);
    EXPECT_TRUE(pListener->RemoveListener(pfnListener));
    EXPECT_FALSE(pListener->RemoveListener(pfnListener)) << "it was in the list twice";
}

TEST(FrameKinds, ClassifiesByDropsThenPresents) {
    struct Case_t {
        uint32_t unPresents;
        uint32_t unDropped;
        uint32_t unFlags;
        FramePerfSample_t::EKind eKind;
    };
    // A drop outranks everything else, even two presents with the motion flag. Without drops the
    // number of presents decides, and the motion flag matters only in telling smoothed from
    // reprojected at two presents; with one present the frame stays normal.
    const std::vector<Case_t> cases = {
        {0, 0, 0, FramePerfSample_t::Normal},
        {1, 0, vr::ReprojectionFlag_Motion, FramePerfSample_t::Normal},
        {2, 0, 0, FramePerfSample_t::Reprojected},
        {2, 0, vr::ReprojectionFlag_Motion, FramePerfSample_t::MotionSmoothed},
        {3, 0, 0, FramePerfSample_t::OneThirdRate},
        {2, 1, vr::ReprojectionFlag_Motion, FramePerfSample_t::Dropped},
        {1, 1, 0, FramePerfSample_t::Dropped},
    };
    for (const Case_t& test : cases) {
        FrameTiming_t frame = Frame(1);
        frame.unNumFramePresents = test.unPresents;
        frame.unNumDroppedFrames = test.unDropped;
        frame.unReprojectionFlags = test.unFlags;
        EXPECT_EQ(ClassifyFrame(frame), test.eKind)
            << test.unPresents << " presents, " << test.unDropped << " dropped";
    }
}

/// The one statistics object of the process, enabled once for all of these tests.
class FramePerfStats : public ::testing::Test {
protected:
    // Enables the statistics on each call, so the checks of the disabled state have to come before
    // the first use.
    static CVRFramePerfStats& Stats() {
        CVRFramePerfStats* pStats = CVRFramePerfStats::Instance();
        pStats->Enable();
        return *pStats;
    }

    // Kind 1 gives two presents, 3 gives three and 4 gives one dropped frame; any other number
    // leaves the frame normal.
    static FrameTiming_t FrameOfKind(int nKind, float flGpuMs = 0) {
        FrameTiming_t frame = Frame(1);
        frame.flTotalRenderGpuMs = flGpuMs;
        switch (nKind) {
        case 1:
            frame.unNumFramePresents = 2;
            break;
        case 3:
            frame.unNumFramePresents = 3;
            break;
        case 4:
            frame.unNumDroppedFrames = 1;
            break;
        default:
            break;
        }
        return frame;
    }
};

TEST_F(FramePerfStats, CountsRunsOnceTheyEndAndKeepsTheNewestSamples) {
    // Before it is enabled, there is no summary and the drop report says so.
    ASSERT_FALSE(CVRFramePerfStats::Instance()->IsEnabled());
    EXPECT_EQ(CVRFramePerfStats::Instance()->GetDropReport('-').toStdString(),
              "Perf System Disabled\n");
    EXPECT_TRUE(CVRFramePerfStats::Instance()->GetSummary().isEmpty());
    CVRFramePerfStats& stats = Stats();
    // Three runs of frames that are not normal: two drops, one reprojected frame and five at
    // one-third rate. Normal frames separate them, and the last 0 closes the run of five, which
    // would otherwise stay uncounted.
    for (int nKind : {0, 4, 4, 0, 1, 0, 0, 3, 3, 3, 3, 3, 0})
        stats.Record(FrameOfKind(nKind, 22.222222f), CVRFramePerfStats::k_flDefaultFrameIntervalMs,
                     0.25f);
    // Each pair is a count and a run length, with 4 standing for four or more: one run of one, one
    // of two, none of three, one of five. The last pair is 2 + 1 + 5 = 8 such frames out of 13.
    EXPECT_EQ(stats.GetSummary().toStdString(), "1/1 1/2 0/3 1/4 8/13");
    EXPECT_EQ(stats.GetDropReport('-').toStdString(),
              "Drops over entire run:-  1 single frame-  1 2 frame-  0 3 frame-  1 4 or more- "
              "Total 8 in 13 frames\n");
    // An open run is not counted yet.
    stats.Record(FrameOfKind(4), 10, 0);
    // Only the totals move, from 8/13 to 9/14; the run lengths wait for a normal frame.
    EXPECT_EQ(stats.GetSummary().toStdString(), "1/1 1/2 0/3 1/4 9/14");

    // One more than the statistics keep, so that the request for too many has room in the buffer
    // and is turned down for its count alone.
    std::vector<FramePerfSample_t> samples(CVRFramePerfStats::k_unRecentSamples + 1);
    EXPECT_FALSE(stats.GetRecentSamples(CVRFramePerfStats::k_unRecentSamples + 1, samples.data()));
    ASSERT_TRUE(stats.GetRecentSamples(2, samples.data()));
    // Samples come oldest first: this is the last of the 13 frames, and the open drop follows. It
    // is normal despite a cost of two intervals, because the kind comes from presents and drops,
    // not from time.
    EXPECT_EQ(samples[0].eKind, FramePerfSample_t::Normal);
    EXPECT_FLOAT_EQ(samples[0].flCost, 2.0f) << "22.2 ms at 90 Hz is two intervals";
    EXPECT_FLOAT_EQ(samples[0].flBusLoad, 0.25f);
    EXPECT_EQ(samples[1].eKind, FramePerfSample_t::Dropped);

    // After the ring has gone round, the oldest of the 720 is the 6th of the last 725.
    for (uint32_t i = 0; i < 725; ++i) {
        FrameTiming_t frame = Frame(i);
        // The latency serves as a serial number that can be read back from the samples. Frames 0
        // to 4 are overwritten, so the oldest one left carries 5.
        frame.flTransferLatencyMs = static_cast<float>(i);
        stats.Record(frame, 10, 0);
    }
    ASSERT_TRUE(stats.GetRecentSamples(CVRFramePerfStats::k_unRecentSamples, samples.data()));
    EXPECT_FLOAT_EQ(samples[0].flLatencyMs, 5);
    EXPECT_FLOAT_EQ(samples[719].flLatencyMs, 724);
}

std::vector<std::string> Lines(const std::string& sText) {
    std::vector<std::string> lines;
    std::istringstream stream(sText);
    for (std::string sLine; std::getline(stream, sLine);)
        lines.push_back(sLine);
    return lines;
}

// Counting commas is enough because the writer puts no commas inside a field, which the GPU name
// below tests.
size_t Fields(const std::string& sLine) {
    return static_cast<size_t>(std::count(sLine.begin(), sLine.end(), ',')) + 1;
}

TEST(FrameTimingCsv, HasTheHeaderARowPerFrameAndTheMachineInTheCLocale) {
    support::CPrivateFolders folders;
    const std::string sPath = folders.TempPath("frames.csv");
    std::vector<FrameTiming_t> frames = Frames(7, 9);
    frames[1].flSystemTimeInSeconds = 12.5;
    frames[1].flTotalRenderGpuMs = 3.25f;
    frames[1].unReprojectionFlags = 0x104;
    FrameTimingSystemInfo_t system;
    system.sOsName = "Linux 6.1";
    system.sGpuName = "Card, Model 7";
    system.sCpuName = "Chip\nName";
    system.unProcessorCount = 8;
    system.unOsMajor = 6;
    system.unOsMinor = 1;

    // A locale whose decimal mark is a comma would split every number in two.
    const std::string sLocale = std::setlocale(LC_NUMERIC, nullptr);
    // Returns null where the German locale is not installed; the test then runs in the current
    // locale, and the failure messages mention de_DE only if it was really set.
    const bool bCommaLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    std::FILE* pFile = std::fopen(sPath.c_str(), "w");
    ASSERT_TRUE(pFile);
    const bool bWritten = WriteFrameTimingCsv(pFile, frames, system);
    std::fclose(pFile);
    std::setlocale(LC_NUMERIC, sLocale.c_str());
    // Checked only after the file is closed and the locale restored, so a failed write does not
    // leave the comma locale to later tests.
    ASSERT_TRUE(bWritten);

    const std::vector<std::string> lines = Lines(support::ReadFile(sPath));
    // The header, three frames, the system header and the system values.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(Fields(lines[0]), 22u);
    EXPECT_EQ(lines[0].substr(0, 28), "FrameIndex,NumFramePresents,");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 24), ",CompositorRenderStartMs");
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(Fields(lines[i]), 22u) << lines[i] << (bCommaLocale ? " (in de_DE)" : "");
    // The second frame, index 8: the flags 0x104 appear as decimal 260, and 12.5 and 3.25 keep
    // their decimal points. With a decimal comma, 12.5 would become two fields.
    EXPECT_EQ(lines[2].substr(0, 67),
              "8,1,0,0,260,12.500000,0.000000,0.000000,3.250000,0.000000,0.000000,");
    EXPECT_EQ(lines[4], "!systeminfo,os,gpu,cpu,cores,osmajor,osminor,osspversion,,,,,,,,,,,,,,,");
    // The comma in the GPU name and the line break in the CPU name each become a space, hence the
    // two spaces after Card. This row has 23 fields, one more than a frame row.
    EXPECT_EQ(lines[5], "0,Linux 6.1,Card  Model 7,Chip Name,8,6,1,0,,,,,,,,,,,,,,,");
    EXPECT_EQ(Fields(lines[5]), 23u);
}

TEST(TimingHistory, WritesRelativeNamesToTheLogFolderAndAbsoluteOnesAsGiven) {
    support::CPrivateFolders folders;
    const std::vector<FrameTiming_t> frames = Frames(1, 2);
    EXPECT_FALSE(CVRTimingHistory::SaveToCsv({}, QStringLiteral("VRFrames"), {}))
        << "nothing to write";
    // The missing folder is not created; the save reports failure instead.
    EXPECT_FALSE(CVRTimingHistory::SaveToCsv(
        frames, QString::fromStdString(folders.TempPath("missing/run.csv")), {}));
    const std::string sPath = folders.TempPath("run.txt");
    ASSERT_TRUE(CVRTimingHistory::SaveToCsv(frames, QString::fromStdString(sPath), {}));
    // Five lines are the header, two frames and the two system lines.
    EXPECT_EQ(Lines(support::ReadFile(sPath)).size(), 5u) << "written as named, no .csv added";

    EXPECT_TRUE(
        CVRTimingHistory::CsvPathFor(QStringLiteral("VRFrames")).ends_with("/VRFrames.csv"));
    // An empty name falls back to a default file name, while an absolute path is returned
    // unchanged with its own extension.
    EXPECT_TRUE(CVRTimingHistory::CsvPathFor({}).ends_with("/frametimings.csv"));
    EXPECT_EQ(CVRTimingHistory::CsvPathFor(QStringLiteral("/tmp/x/run.txt")), "/tmp/x/run.txt");
}

} // namespace
