// The audio records between the PC and the headset: packing, parity groups and their repair.

#include "recordingsession.h"
#include "tethra/driver_tethra/audio/trlaudio.h"
#include "tethra/driver_tethra/link/cvariabletransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using audiotest::CRecordingSession;
using audiotest::PublishHeadsetMode;

/// The transport with its devices replaced by a record of what was played.
class CAudioUnderTest : public TRLAudio {
public:
    explicit CAudioUnderTest(CRecordingSession& session, int32_t nChannels = 2)
        : TRLAudio(session) {
        SetCaptureFormat(nChannels, 48000);
    }
    bool Start(int32_t, uint32_t unRate) override {
        startedRates.push_back(unRate);
        SetPlaybackSampleRate(static_cast<int32_t>(unRate));
        return true;
    }
    void Stop() override {}
    void Play(std::span<const int16_t> samples, size_t unFrames) override {
        EXPECT_EQ(samples.size(), unFrames);
        played.insert(played.end(), samples.begin(), samples.end());
    }

    std::vector<int16_t> played;
    std::vector<uint32_t> startedRates;
};

std::vector<int16_t> Tone(size_t unFrames, int32_t nChannels) {
    std::vector<int16_t> samples;
    for (size_t n = 0; n < unFrames; ++n) {
        const double flValue = std::sin(2 * std::numbers::pi * 1000.0 * n / 48000.0);
        for (int32_t c = 0; c < nChannels; ++c)
            samples.push_back(static_cast<int16_t>(flValue * 12000));
    }
    return samples;
}

const TRLAudioHeader_t& Header(const TRLRecord_t& record) {
    return *reinterpret_cast<const TRLAudioHeader_t*>(&record.header);
}

TEST(AudioTransport, StereoToneLeavesAsFullRecordsWithAParityRecordPerTwo) {
    CRecordingSession session;
    CAudioUnderTest audio(session);
    PublishHeadsetMode(session.values, TRLAudioMode_ParityGroups | TRLAudioMode_ParityGroupsExact);
    ASSERT_TRUE(audio.IsExactMode());

    const auto tone = Tone(256 * 4, 2);
    audio.SendAggregated(tone, 256 * 4);

    ASSERT_EQ(session.sent.size(), 6u);
    for (size_t n = 0; n < session.sent.size(); ++n) {
        const TRLAudioHeader_t& header = Header(session.sent[n]);
        EXPECT_EQ(header.unKind, TRLAudioRecord_ParityGroupsExact);
        EXPECT_EQ(header.unSubtype, k_unTRLAudioSubtypeGrouped);
        EXPECT_EQ(header.usSequence, n);
        EXPECT_EQ(header.usLength, 1024);
        EXPECT_EQ(header.usFormat, n % 3 == 2 ? 1024 : 19201);
    }
    const auto* pFirst = reinterpret_cast<const uint8_t*>(session.sent[0].payload);
    const auto* pSecond = reinterpret_cast<const uint8_t*>(session.sent[1].payload);
    const auto* pParity = reinterpret_cast<const uint8_t*>(session.sent[2].payload);
    for (size_t n = 0; n < 1024; ++n)
        ASSERT_EQ(pParity[n], pFirst[n] ^ pSecond[n]) << n;
    EXPECT_EQ(std::memcmp(session.sent[3].payload, tone.data() + 512 * 2, 1024), 0);
    EXPECT_EQ(session.ulTransmitFrames, 256u * 4);
}

TEST(AudioTransport, ModeWordChoosesTheRecordKind) {
    struct Case_t {
        uint32_t unMode;
        uint8_t unKind;
        uint8_t unSubtype;
        size_t unRecordsForTwo;
    } const cases[] = {
        {0, TRLAudioRecord_Plain, k_unTRLAudioSubtypeFromServer, 2},
        {TRLAudioMode_ParityGroups, TRLAudioRecord_ParityGroups, k_unTRLAudioSubtypeGrouped, 3},
        {TRLAudioMode_ParityGroupsExact, TRLAudioRecord_ParityGroupsExact,
         k_unTRLAudioSubtypeGrouped, 3},
    };
    for (const Case_t& test : cases) {
        CRecordingSession session;
        CAudioUnderTest audio(session);
        PublishHeadsetMode(session.values, test.unMode);
        audio.SendAggregated(Tone(512, 2), 512);
        ASSERT_EQ(session.sent.size(), test.unRecordsForTwo) << test.unMode;
        EXPECT_EQ(Header(session.sent[0]).unKind, test.unKind) << test.unMode;
        EXPECT_EQ(Header(session.sent[0]).unSubtype, test.unSubtype) << test.unMode;
    }
}

TEST(AudioTransport, ServerPublishesItsModeAndTheJitterSettings) {
    CRecordingSession session;
    CAudioUnderTest audio(session);
    CVariableTransport headset;
    std::vector<std::byte> payload(2048);
    payload.resize(session.values.BuildPayload(payload.data(), payload.size()));
    headset.ProcessPayload(payload.data(), payload.size());

    uint32_t unMode = 0;
    ASSERT_EQ(headset.GetVariable(VTE_AUDIO_MODE_SERVER, &unMode, sizeof(unMode)), 4);
    EXPECT_EQ(unMode, 3u);
    std::array<uint8_t, 47> jitter{};
    ASSERT_EQ(headset.GetVariable(VTE_AUDIO_JITTER_PARAMS, jitter.data(), jitter.size()), 47);
    int32_t nLongest = 0;
    std::memcpy(&nLongest, jitter.data() + 23, sizeof(nLongest));
    EXPECT_EQ(jitter[0], 1);
    EXPECT_EQ(nLongest, 500);
}

/// The headset's side of one group, sent through a PC that repairs it. Lengths in bytes.
struct LossCase_t {
    const char* pchName;
    uint32_t unMode;
    uint16_t usFirstLength;
    uint16_t usSecondLength;
    bool bLoseFirst;
    bool bLoseSecond;
    uint64_t ulReconstructed;
};

class AudioRepair : public testing::TestWithParam<LossCase_t> {};

TEST_P(AudioRepair, OneLostRecordPerGroupIsRebuiltAndPlayedInOrder) {
    const LossCase_t& test = GetParam();
    CRecordingSession headsetSession;
    CAudioUnderTest headset(headsetSession, 1);
    PublishHeadsetMode(headsetSession.values, test.unMode);
    CRecordingSession pcSession;
    CAudioUnderTest pc(pcSession);

    // A lead-in group, then the group under test, then one more so that loss is noticed.
    std::vector<int16_t> expected;
    size_t unDataRecord = 0;
    headsetSession.fnForward = [&](const TRLRecord_t& record) {
        const bool bData = record.header.usSequence % 3 != 2;
        const bool bInTestGroup = record.header.usSequence / 3 == 1;
        const bool bLost = bData && bInTestGroup &&
                           ((unDataRecord % 2 == 0 && test.bLoseFirst) ||
                            (unDataRecord % 2 == 1 && test.bLoseSecond));
        if (bData)
            ++unDataRecord;
        if (!bLost)
            pc.OnAudioRecord(record);
    };
    const uint16_t lengths[] = {1024, 1024, test.usFirstLength, test.usSecondLength, 1024, 1024};
    int16_t nNext = 1;
    for (size_t n = 0; n < std::size(lengths); ++n) {
        std::vector<int16_t> samples(lengths[n] / 2);
        for (int16_t& nSample : samples)
            nSample = nNext++;
        const bool bBothLost = n / 2 == 1 && test.bLoseFirst && test.bLoseSecond;
        if (!bBothLost)
            expected.insert(expected.end(), samples.begin(), samples.end());
        headset.SendAggregated(samples, samples.size());
        headset.FlushAggregate();
    }

    EXPECT_EQ(pc.played, expected);
    EXPECT_EQ(pc.GetReconstructedRecords(), test.ulReconstructed);
    EXPECT_EQ(pc.GetReceivedChannels(), 1);
    EXPECT_TRUE(pc.startedRates.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Groups, AudioRepair,
    testing::Values(
        LossCase_t{"Nothing", TRLAudioMode_ParityGroupsExact, 1024, 1024, false, false, 0},
        LossCase_t{"First", TRLAudioMode_ParityGroupsExact, 1024, 1024, true, false, 1},
        LossCase_t{"Second", TRLAudioMode_ParityGroupsExact, 1024, 1024, false, true, 1},
        LossCase_t{"ShortSecondLost", TRLAudioMode_ParityGroupsExact, 1024, 400, false, true, 1},
        LossCase_t{"LongFirstLost", TRLAudioMode_ParityGroupsExact, 1024, 400, true, false, 1},
        LossCase_t{"ShortFirstLost", TRLAudioMode_ParityGroupsExact, 400, 1024, true, false, 1},
        LossCase_t{"ParityFirst", TRLAudioMode_ParityGroups, 1024, 1024, true, false, 1},
        LossCase_t{"ParitySecond", TRLAudioMode_ParityGroups, 1024, 1024, false, true, 1},
        LossCase_t{"Both", TRLAudioMode_ParityGroupsExact, 1024, 1024, true, true, 0}),
    [](const auto& info) { return std::string(info.param.pchName); });

TRLRecord_t MonoRecord(uint8_t unKind, uint16_t usSequence, uint16_t usFormat, int16_t nValue) {
    TRLRecord_t record{};
    auto& header = *reinterpret_cast<TRLAudioHeader_t*>(&record.header);
    header = {unKind, k_unTRLAudioSubtypeGrouped, usSequence, 4, usFormat};
    if (unKind == TRLAudioRecord_Plain)
        header.unSubtype = k_unTRLAudioSubtypeFromClient;
    const int16_t samples[] = {nValue, nValue};
    std::memcpy(record.payload, samples, sizeof(samples));
    return record;
}

TEST(AudioTransport, ReceiverCountsGapsDropsRepeatsAndDamagedRecords) {
    constexpr uint16_t k_usMono48k = TRLAudioFormat::Pack(1, 48000);
    CRecordingSession session;
    CAudioUnderTest pc(session);
    pc.OnAudioRecord(MonoRecord(TRLAudioRecord_ParityGroups, 0, k_usMono48k, 1));
    pc.OnAudioRecord(MonoRecord(TRLAudioRecord_ParityGroups, 0, k_usMono48k, 2)); // repeat
    pc.OnAudioRecord(MonoRecord(TRLAudioRecord_ParityGroups, 6, 0, 3));           // rate 0
    pc.OnAudioRecord(MonoRecord(TRLAudioRecord_ParityGroups, 5, k_usMono48k, 4)); // parity only
    pc.OnAudioRecord(MonoRecord(TRLAudioRecord_ParityGroups, 9, k_usMono48k, 5)); // jump of 4
    pc.OnAudioRecord(MonoRecord(TRLAudioRecord_Plain, 30, k_usMono48k, 6));
    for (const uint16_t usLength : {0, 3}) { // no whole sample
        TRLRecord_t damaged = MonoRecord(TRLAudioRecord_Plain, 31, k_usMono48k, 7);
        damaged.header.usLength = usLength;
        pc.OnAudioRecord(damaged);
    }

    EXPECT_EQ(pc.played, (std::vector<int16_t>{1, 1, 5, 5, 6, 6}));
    // A gap of g sequence numbers counts (2g - 2) / 3 data records: 0 -> 5 and 5 -> 9 two each.
    EXPECT_EQ(pc.GetLostRecords(), 4u);
    EXPECT_EQ(pc.GetReconstructedRecords(), 0u);
}

TEST(AudioTransport, ARateChangeRestartsPlaybackAtTheReceivedRate) {
    CRecordingSession session;
    CAudioUnderTest pc(session);
    pc.OnAudioRecord(MonoRecord(TRLAudioRecord_Plain, 1, TRLAudioFormat::Pack(1, 44100), 7));
    pc.OnAudioRecord(MonoRecord(TRLAudioRecord_Plain, 2, TRLAudioFormat::Pack(1, 44100), 7));
    EXPECT_EQ(pc.startedRates, (std::vector<uint32_t>{44100}));
    EXPECT_EQ(pc.GetReceivedSampleRate(), 44100);
}

} // namespace
