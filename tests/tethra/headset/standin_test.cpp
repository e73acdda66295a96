// The headset program against a PC end made of the link and value libraries: it connects in
// each mode, describes itself, tracks, and is refused with the PC's notices when its key is
// wrong.

#include "pcend.h"

#include "tethraheadset/headsetstatics.h"

#include "tethra/driver_tethra/devices/trldevicewire.h"

#include "support/privatesystem.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace headsettest;

namespace {

Json::Value Report(CHeadsetProgram& headset) {
    return headset.Received();
}

std::string ModelOf(const std::vector<std::byte>& description) {
    TRLStaticProps props{};
    std::memcpy(&props, description.data(), std::min(description.size(), sizeof(props)));
    return props.modelNumber.data();
}

class StandIn : public support::PrivateSystem,
                public testing::WithParamInterface<ETRLTransportMode> {};

class StandInLevels : public support::PrivateSystem {};

TEST_P(StandIn, ConnectsDescribesItselfAndTracksThroughTheLink) {
    CPcEnd pc(GetParam());
    ASSERT_TRUE(pc.Start());
    CHeadsetProgram headset({"--connection", pc.ConnectionText()});
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("statics"), "ok");
    ASSERT_EQ(headset.Run("pose head 0.5 1.5 -0.25"), "ok");
    ASSERT_EQ(headset.Run("field frameid 100"), "ok");
    ASSERT_EQ(headset.Run("rate 90"), "ok");

    ASSERT_TRUE(support::WaitFor([&] { return pc.Tracking().size() >= 10; }));
    EXPECT_TRUE(pc.Link().HasPeer());
    const auto tracking = pc.Tracking();
    EXPECT_EQ(tracking[0].unProtocolVersion, 10);
    EXPECT_EQ(tracking[0].unFrameId, 100u);
    for (size_t unRecord = 1; unRecord < tracking.size(); ++unRecord) {
        const uint32_t unPrevious = tracking[unRecord - 1].unFrameId;
        EXPECT_EQ(tracking[unRecord].unFrameId, unPrevious + 1);
    }
    const TRLPoseRecord_t headPose = tracking.back().headPose;
    EXPECT_EQ(headPose.position[0], 0.5f);
    EXPECT_EQ(headPose.unState, TRLPoseState_Valid);

    // The statics that the PC waits for all arrive whole, riding the tracking records.
    for (ValueTransportID unId :
         {headsetvalue::k_unProjection, headsetvalue::k_unChaperone, headsetvalue::k_unFrameTime,
          headsetvalue::k_unHeadsetPower, headsetvalue::k_unDefaults,
          headsetvalue::k_unDisplayFrequencies, headsetvalue::k_unVersionText}) {
        EXPECT_TRUE(support::WaitFor([&] { return pc.Value(unId).has_value(); })) << unId;
    }
    ASSERT_TRUE(support::WaitFor([&] {
        return pc.Value(headsetvalue::k_unHeadsetDescription) &&
               pc.Value(headsetvalue::k_unLeftDescription);
    }));
    EXPECT_EQ(pc.Value(headsetvalue::k_unHeadsetDescription)->size(), 1160u);
    EXPECT_EQ(ModelOf(*pc.Value(headsetvalue::k_unHeadsetDescription)), "Oculus Quest2");
    EXPECT_EQ(ModelOf(*pc.Value(headsetvalue::k_unLeftDescription)),
              "Oculus Quest2 (Left Controller)");

    // Values the other way, heard once each by the headset's listener.
    ASSERT_EQ(headset.Run("listen 30"), "ok");
    const std::string sValue(300, 'v');
    pc.Values().SetVariableEx(30, sValue.data(), sValue.size(), false);
    ASSERT_TRUE(support::WaitFor([&] { return headset.Run("heard 30") == "ok 1"; }));
    EXPECT_EQ(headset.Run("get 30").size(), 3 + 600u);
    EXPECT_TRUE(Report(headset)["notices"].isNull());

    // Once a second the headset reports what it measured of the link, under "c" names.
    ASSERT_TRUE(support::WaitFor([&] { return !pc.Records(HeadsetRecord_Statistics).empty(); }));
    const auto statistics = pc.Records(HeadsetRecord_Statistics).front();
    ASSERT_GE(statistics.size(), sizeof(StatisticRecord_t));
    EXPECT_EQ(statistics.size() % sizeof(StatisticRecord_t), 0u);
    StatisticRecord_t first;
    std::memcpy(&first, statistics.data(), sizeof(first));
    EXPECT_EQ(first.name[0], 'c');
}

INSTANTIATE_TEST_SUITE_P(Modes, StandIn,
                         testing::Values(TRLTransportMode_Open, TRLTransportMode_Mid0,
                                         TRLTransportMode_Aes0));

TEST_F(StandInLevels, KeepsItsOwnLevelsAndTakesOnlyTheRequestsThatFitThem) {
    CPcEnd pc(TRLTransportMode_Open);
    ASSERT_TRUE(pc.Start());
    CHeadsetProgram headset({"--connection", pc.ConnectionText()});
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("statics"), "ok");
    ASSERT_EQ(headset.Run("rate 90"), "ok");
    EXPECT_EQ(headset.Run("levels 16 16"), "error levels [LEVEL STEPS]");

    // The wearer's levels reach the PC with every field valid.
    ASSERT_EQ(headset.Run("levels 12 16"), "ok");
    ASSERT_TRUE(support::WaitFor([&] { return pc.Value(headsetvalue::k_unAudioLevels); }));
    AudioLevelRecord reported{};
    ASSERT_EQ(pc.Value(headsetvalue::k_unAudioLevels)->size(), sizeof(reported));
    std::memcpy(&reported, pc.Value(headsetvalue::k_unAudioLevels)->data(), sizeof(reported));
    EXPECT_EQ(reported.unPlaybackLevelValid, 1);
    EXPECT_EQ(reported.unPlaybackLevel, 12);
    EXPECT_EQ(reported.unPlaybackSteps, 16);

    const auto Request = [&](AudioLevelRecord request) {
        pc.Values().SetVariable(headsetvalue::k_unAudioLevels, &request, sizeof(request));
    };
    const auto Levels = [&] {
        Json::Value levels;
        const std::string sReply = headset.Run("levels");
        if (sReply.starts_with("ok "))
            (void)Json_ParseString(sReply.substr(3), levels);
        return levels;
    };
    // The PC asks for the playback level and the recording mute; the rest stays the wearer's.
    Request({.unRecordingMuteValid = 1,
             .unPlaybackLevelValid = 1,
             .unRecordingMuted = 1,
             .unPlaybackSteps = 16,
             .unPlaybackLevel = 7,
             .unRecordingLevel = 3});
    ASSERT_TRUE(support::WaitFor([&] { return Levels()["applied"].asInt() == 1; }));
    Json::Value levels = Levels();
    EXPECT_EQ(levels["playback"]["level"].asInt(), 7);
    EXPECT_FALSE(levels["playback"]["muted"].asBool());
    EXPECT_EQ(levels["recording"]["level"].asInt(), 12);
    EXPECT_TRUE(levels["recording"]["muted"].asBool());

    // A level beyond the headset's steps is refused whole: its mute does not apply either.
    Request({.unPlaybackMuteValid = 1,
             .unPlaybackLevelValid = 1,
             .unPlaybackMuted = 1,
             .unPlaybackLevel = 16});
    ASSERT_TRUE(support::WaitFor([&] { return Levels()["refused"].asInt() == 1; }));
    levels = Levels();
    EXPECT_EQ(levels["applied"].asInt(), 1);
    EXPECT_EQ(levels["playback"]["level"].asInt(), 7);
    EXPECT_FALSE(levels["playback"]["muted"].asBool());
}

class WrongKey : public support::PrivateSystem,
                 public testing::WithParamInterface<ETRLTransportMode> {};

TEST_P(WrongKey, IsAnsweredWithNoticesAndNothingOfItArrives) {
    CPcEnd pc(GetParam());
    ASSERT_TRUE(pc.Start());
    CHeadsetProgram headset({"--connection", pc.ConnectionText(), "--wrong-key"});
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("statics"), "ok");
    ASSERT_EQ(headset.Run("rate 200"), "ok");
    ASSERT_TRUE(support::WaitFor([&] { return Report(headset)["notices"].size() >= 3; }));
    const Json::Value report = Report(headset);
    for (const Json::Value& notice : report["notices"]) {
        if (GetParam() == TRLTransportMode_Mid0)
            EXPECT_EQ(notice.asUInt(), TRLNotice_BadCheck);
        else
            EXPECT_TRUE(notice.asUInt() == TRLNotice_BadCheck ||
                        notice.asUInt() == TRLNotice_WrongIdentifier);
    }
    EXPECT_TRUE(pc.Tracking().empty());
    EXPECT_FALSE(pc.Link().HasPeer());
}

INSTANTIATE_TEST_SUITE_P(Modes, WrongKey,
                         testing::Values(TRLTransportMode_Mid0, TRLTransportMode_Aes0));

} // namespace
