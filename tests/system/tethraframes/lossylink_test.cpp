// The compositor's frames reach the streamed headset through a relay that loses, reorders and
// drops chosen records: the frame transport repairs stripes from their parity, asks again for
// what it cannot repair, and the headset's decoder gets every frame whole and in order.

#include "support/sceneapp/sceneapp.h"
#include "support/tethra/tethrasystem.h"

#include "os/folders.h"
#include "tandril/tandril_api.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace support;

namespace {

/// Frames that the encoder writes to its first-frames log: more than any test streams.
constexpr int k_nFramesLogged = 100000;

/// An encoded frame as the encoder logged it.
struct LoggedFrame_t {
    unsigned unSize = 0;
    unsigned unCrc32 = 0;
};

class LossyLink : public TethraSystem, public testing::WithParamInterface<std::string> {
protected:
    LossyLink() : TethraSystem(GetParam()) {
        SetSetting("driver_tethra", "logFirstFrames", k_nFramesLogged);
    }
    ~LossyLink() override {
        m_app.reset();
        vr::VR_ShutdownInternal();
    }

    /// The relay first, with the commands given, then the headset through it with its statics,
    /// its tracking at 30 Hz and a long frame time, and an application that draws moving noise,
    /// so that its frames fill whole stripes, but for one that shows its last picture again.
    void StartStreaming(const std::vector<std::string>& proxyCommands = {}) {
        StartTethra();
        m_proxy.emplace(StartProxy());
        ASSERT_NE(m_proxy->Port(), 0);
        for (const std::string& sCommand : proxyCommands)
            ASSERT_EQ(m_proxy->Run(sCommand), "ok") << sCommand;
        m_headset.emplace(StartHeadset({}, &*m_proxy));
        ASSERT_TRUE(m_headset->Ready());
        for (const char* pchCommand : {"statics", "rate 30", "frametime 33333"})
            ASSERT_EQ(m_headset->Run(pchCommand), "ok") << pchCommand;
        ASSERT_TRUE(WaitFor(
            [] { return vr::VR_Init(vr::VRApplication_Background) == vr::VRInitError_None; }));
        vr::VR_ShutdownInternal();
        m_app.emplace(Arguments{"api gpu", "validation off", "size 256 256", "pattern panned 5 2"});
    }

    CHeadsetProgram& Headset() { return *m_headset; }
    CProxyProgram& Proxy() { return *m_proxy; }

    Json::Value Answer(const std::string& sReply) {
        Json::Value json;
        if (sReply.starts_with("ok "))
            (void)Json_ParseString(sReply.substr(3), json);
        return json;
    }
    Json::Value Video() { return Answer(m_headset->Run("video")); }
    /// The frames that the headset assembled lately: frame, index, size, crc.
    Json::Value Frames() { return Answer(m_headset->Run("frames")); }
    /// The retransmit requests that passed the relay: frame, ids, resends, firstus.
    Json::Value Requests() { return Answer(m_proxy->Run("requests")); }
    /// A statistic of the session as the headset holds it: its own, or the PC's as received.
    double Statistic(const std::string& sName) {
        const std::string sReply = m_headset->Run("statistic " + sName);
        return sReply.starts_with("ok ") ? std::stod(sReply.substr(3)) : -1;
    }

    /// A frame number some way ahead of the newest assembled one, once frames flow.
    std::optional<int> FrameAhead(int nAhead) {
        Json::Value video;
        if (!WaitFor([&] {
                video = Video();
                return JsonMember(video, "decoded").asUInt() >= 3;
            }))
            return std::nullopt;
        return (JsonMember(video, "last").asInt() + nAhead) & 0xFFFF;
    }

    /// The assembled frame of that number, once it came.
    std::optional<Json::Value> WaitForFrame(int nFrame) {
        std::optional<Json::Value> found;
        (void)WaitFor([&] {
            for (const Json::Value& frame : Frames())
                if (JsonMember(frame, "frame").asInt() == nFrame)
                    found = frame;
            return found.has_value();
        });
        return found;
    }

    /// The requests for that frame that passed the relay.
    std::vector<Json::Value> RequestsFor(int nFrame) {
        std::vector<Json::Value> requests;
        for (const Json::Value& request : Requests())
            if (JsonMember(request, "frame").asInt() == nFrame)
                requests.push_back(request);
        return requests;
    }

    /// The encoder's first-frames log, by frame index.
    static std::map<int64_t, LoggedFrame_t> FirstFramesLog() {
        std::map<int64_t, LoggedFrame_t> frames;
        std::ifstream log(os::GetStateFolder() + "/lumetra/tethra/firstframeslog.txt");
        for (std::string sLine; std::getline(log, sLine);) {
            double flTime = 0;
            long long nIndex = 0;
            unsigned unSize = 0, unSlot = 0, unCrc = 0;
            if (std::sscanf(sLine.c_str(), "%lf %lld %u %u %x", &flTime, &nIndex, &unSize, &unSlot,
                            &unCrc) == 5)
                frames[nIndex] = {unSize, unCrc};
        }
        return frames;
    }

    /// The frame's size and CRC-32 are the encoder's for its index.
    void ExpectAsEncoded(const Json::Value& frame) {
        const int64_t nIndex = JsonMember(frame, "index").asInt64();
        std::map<int64_t, LoggedFrame_t> logged;
        ASSERT_TRUE(WaitFor([&] {
            logged = FirstFramesLog();
            return logged.contains(nIndex);
        })) << "no line for frame index "
            << nIndex;
        EXPECT_EQ(JsonMember(frame, "size").asUInt(), logged[nIndex].unSize);
        EXPECT_EQ(JsonMember(frame, "crc").asUInt(), logged[nIndex].unCrc32)
            << Json_ToCompactString(frame);
    }

    /// The frame's size and CRC-32 are those of a frame that the encoder logged, whatever its
    /// index: for a frame assembled without its description.
    void ExpectAmongEncoded(const Json::Value& frame) {
        const unsigned unSize = JsonMember(frame, "size").asUInt();
        const unsigned unCrc32 = JsonMember(frame, "crc").asUInt();
        EXPECT_TRUE(WaitFor([&] {
            for (const auto& [nIndex, logged] : FirstFramesLog())
                if (logged.unSize == unSize && logged.unCrc32 == unCrc32)
                    return true;
            return false;
        })) << "no encoded frame is "
            << Json_ToCompactString(frame);
    }

    /// Every frame assembled so far is the encoder's, and the decoder took them in order and
    /// without an error or a reset.
    void ExpectEveryFrameWholeAndInOrder() {
        const Json::Value video = Video();
        EXPECT_EQ(JsonMember(video, "outoforder").asUInt(), 0u) << Json_ToCompactString(video);
        EXPECT_EQ(JsonMember(video, "errors").asUInt(), 0u) << Json_ToCompactString(video);
        EXPECT_EQ(JsonMember(video, "resets").asUInt(), 0u) << Json_ToCompactString(video);
        const std::map<int64_t, LoggedFrame_t> logged = FirstFramesLog();
        size_t unChecked = 0;
        for (const Json::Value& frame : Frames()) {
            const auto found = logged.find(JsonMember(frame, "index").asInt64());
            if (found == logged.end())
                continue;
            ++unChecked;
            EXPECT_EQ(JsonMember(frame, "crc").asUInt(), found->second.unCrc32)
                << Json_ToCompactString(frame);
        }
        EXPECT_GT(unChecked, 10u);
    }

private:
    std::optional<CProxyProgram> m_proxy;
    std::optional<CHeadsetProgram> m_headset;
    std::optional<CSceneApp> m_app;
};

/// The relay reads records in OPEN and MID0 only.
class ReadableLossyLink : public LossyLink {
protected:
    /// The frame of these packets' loss, and how many the relay dropped by rule before it.
    struct Loss_t {
        int nFrame = 0;
        Json::Value assembled;
        int nDroppedBefore = 0;
    };

    /// Once the application's noise streams, drops these packets of a frame some way ahead, each
    /// once, until the frame of a loss filled a stripe: a frame that shows the last picture
    /// again, the application's being late, is a few packets only. With bBothParities, also
    /// until the driver had sent both parity packets of the first stripe: it sends the second
    /// only while the headset has reported a loss in the last ten seconds, which on a slow
    /// machine the start of the stream may outlast; a loss of one try brings them to the next.
    std::optional<Loss_t> LoseFromAWholeStripe(const std::set<int>& packets,
                                               bool bBothParities = false) {
        constexpr unsigned k_unStripeBytes =
            TRLFECLayout::k_unDataPerStripe * TRLFECLayout::k_unPacketBytes;
        constexpr int k_nTries = 10;
        for (int nTry = 0; nTry < k_nTries; ++nTry) {
            Loss_t loss{.nDroppedBefore =
                            JsonMember(Proxy().Counters(), "down")["dropped"].asInt()};
            const std::optional<int> frame = FrameAhead(10);
            if (!frame)
                return std::nullopt;
            loss.nFrame = *frame;
            for (const int nPacket : packets) {
                const std::string sRule = "drop down 5 3 sequence " + std::to_string(*frame) +
                                          " packet " + std::to_string(nPacket) + " count 1";
                if (Proxy().Run(sRule) != "ok")
                    return std::nullopt;
            }
            std::optional<Json::Value> assembled = WaitForFrame(*frame);
            if (!assembled)
                return std::nullopt;
            if (JsonMember(*assembled, "size").asUInt() >= k_unStripeBytes &&
                (!bBothParities || SentBothParitiesOfTheFirstStripe(*frame))) {
                loss.assembled = std::move(*assembled);
                return loss;
            }
        }
        return std::nullopt;
    }

    /// Whether the driver sent, other than for a request, both parity packets of the frame's
    /// first stripe.
    bool SentBothParitiesOfTheFirstStripe(int nFrame) {
        const Json::Value sent = Answer(Proxy().Run("sent " + std::to_string(nFrame)));
        int nParities = 0;
        for (const Json::Value& id : sent)
            nParities += id.asInt() == TRLFECLayout::k_unFirstParityId ||
                         id.asInt() == TRLFECLayout::k_unFirstParityId + 1;
        return nParities == TRLFECLayout::k_unParityPerStripe;
    }
};

TEST_P(ReadableLossyLink, TwoLostPacketsOfAStripeAreRepairedWithoutARequest) {
    // The headset asks only once a group has been sent, not when the sender pauses, so any
    // request for the two means that the stripe was not repaired.
    SetSetting("driver_tethra", "enableTimedRetry", 0);
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    const std::optional<Loss_t> loss = LoseFromAWholeStripe({2, 6}, true);
    ASSERT_TRUE(loss) << Json_ToCompactString(Frames());
    EXPECT_EQ(JsonMember(Proxy().Counters(), "down")["dropped"].asInt() - loss->nDroppedBefore, 2);
    ExpectAsEncoded(loss->assembled);
    // The parity made them: nobody asked for them.
    for (const Json::Value& request : RequestsFor(loss->nFrame))
        for (const Json::Value& id : request["ids"])
            EXPECT_TRUE(id.asInt() != 2 && id.asInt() != 6) << Json_ToCompactString(request);
}

TEST_P(ReadableLossyLink, ThreeLostPacketsOfAStripeAreAskedForAndEachRequestResendsThemOnce) {
    const std::set<int> lost = {1, 4, 7};
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    const std::optional<Loss_t> loss = LoseFromAWholeStripe(lost);
    ASSERT_TRUE(loss) << Json_ToCompactString(Frames());
    ExpectAsEncoded(loss->assembled);

    // The headset asks from the lowest missing id on, a periodic request only for as many ids as
    // the silence before it allows, and once one of the three is back the parity repairs the
    // others: a request need not name all three. Two parity packets repair two losses at most,
    // so at least one comes back. The driver answers each request with one copy of each packet
    // that it did not send in the last 3 ms: never more copies than requests. The relay counts
    // every copy after a request, and the first copy, which it drops, may still be on its way
    // when the headset asks while the sender is held up. How soon the copy comes is the relay's
    // "firstus", a matter of the machine's load, not of the protocol.
    std::map<int, int> resends;
    std::map<int, int> requestsNaming;
    int nIdsAsked = 0;
    for (const Json::Value& request : RequestsFor(loss->nFrame)) {
        for (Json::ArrayIndex unIndex = 0; unIndex < request["ids"].size(); ++unIndex) {
            ++nIdsAsked;
            const int nId = request["ids"][unIndex].asInt();
            if (!lost.contains(nId))
                continue;
            ++requestsNaming[nId];
            resends[nId] += request["resends"][unIndex].asInt();
        }
    }
    int nLostResent = 0;
    for (const int nId : lost) {
        EXPECT_LE(resends[nId], requestsNaming[nId] + 1)
            << nId << " " << Json_ToCompactString(Requests());
        nLostResent += resends[nId];
    }
    EXPECT_GE(nLostResent, 1) << Json_ToCompactString(Requests());
    // Both ends count them: the headset's requests, the driver's resends as it reports them.
    EXPECT_TRUE(WaitFor([&] { return Statistic("rexmitReq") >= nIdsAsked; }))
        << Statistic("rexmitReq") << " " << Json_ToCompactString(Requests());
    EXPECT_TRUE(WaitFor([&] { return Statistic("rexmitSent") >= 1; })) << Statistic("rexmitSent");
}

TEST_P(ReadableLossyLink, AFrameWithoutItsMetadataAsksForItAndAFrameLostWholeIsAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    const std::optional<int> frame = FrameAhead(10);
    ASSERT_TRUE(frame);
    const int nNoMetadata = *frame;
    const int nLostWhole = (*frame + 4) & 0xFFFF;
    const std::string sNoMetadata = std::to_string(nNoMetadata);
    const std::string sLostWhole = std::to_string(nLostWhole);
    // Every copy of the one's metadata, and more of its first stripe than the parity repairs,
    // so that it cannot complete on its own; every record of the other. Each until the headset
    // asks for its frame.
    std::vector<std::string> rules = {"drop down 5 2 sequence " + sNoMetadata + " untilasked",
                                      "drop down 5 2 sequence " + sLostWhole + " untilasked",
                                      "drop down 5 3 sequence " + sLostWhole + " untilasked"};
    for (const int nPacket : {0, 1, 2})
        rules.push_back("drop down 5 3 sequence " + sNoMetadata + " packet " +
                        std::to_string(nPacket) + " untilasked");
    for (const std::string& sRule : rules)
        ASSERT_EQ(Proxy().Run(sRule), "ok") << sRule;
    for (const int nFrame : {nNoMetadata, nLostWhole}) {
        const std::optional<Json::Value> assembled = WaitForFrame(nFrame);
        ASSERT_TRUE(assembled) << nFrame << " " << Json_ToCompactString(Requests());
        // The driver sends the metadata again only 3 ms after the planned time of its last copy,
        // which for a frame of several groups can lie after the data that it sends again at
        // once; and a frame whose data is whole is taken without its metadata, so without the
        // index that the description gives.
        if (JsonMember(*assembled, "index").asInt64() < 0)
            ExpectAmongEncoded(*assembled);
        else
            ExpectAsEncoded(*assembled);
    }
    // The first request for each names the metadata first. The frame lost whole, whose size is
    // not known, is asked for as one group: its metadata, 64 data and 16 parity packets.
    const std::vector<Json::Value> noMetadata = RequestsFor(nNoMetadata);
    ASSERT_FALSE(noMetadata.empty());
    EXPECT_EQ(noMetadata.front()["ids"][0].asInt(), int{TRLFECLayout::k_unMetadataId})
        << Json_ToCompactString(noMetadata.front());
    const std::vector<Json::Value> lostWhole = RequestsFor(nLostWhole);
    ASSERT_FALSE(lostWhole.empty());
    std::vector<int> wholeGroup = {int{TRLFECLayout::k_unMetadataId}};
    for (int nId = 0; nId < 64; ++nId)
        wholeGroup.push_back(nId);
    for (int nId = 2048; nId < 2048 + 16; ++nId)
        wholeGroup.push_back(nId);
    std::vector<int> ids;
    for (const Json::Value& id : lostWhole.front()["ids"])
        ids.push_back(id.asInt());
    EXPECT_EQ(ids, wholeGroup) << Json_ToCompactString(lostWhole.front());
    ExpectEveryFrameWholeAndInOrder();
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadableLossyLink, testing::Values("open", "mid"));

/// Random loss both ways, with reordering, in every protection mode.
TEST_P(LossyLink, AtFivePercentLossWithReorderingEveryFrameDecodesInOrder) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming(
        {"set down loss 5", "set down reorder 4", "set up loss 5", "set up reorder 4"}));
    const std::optional<int> frame = FrameAhead(30);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(WaitForFrame(*frame)) << Json_ToCompactString(Video());
    const Json::Value counters = Proxy().Counters();
    EXPECT_GT(JsonMember(counters, "down")["lost"].asInt(), 0) << Json_ToCompactString(counters);
    EXPECT_GT(JsonMember(counters, "down")["reordered"].asInt(), 0)
        << Json_ToCompactString(counters);
    ExpectEveryFrameWholeAndInOrder();
}

INSTANTIATE_TEST_SUITE_P(Modes, LossyLink, testing::Values("open", "mid", "aes"));

} // namespace
