// The frame transport end to end in one process: a sender's records cross a wire that loses,
// reorders or passes them, into a receiver that repairs, asks again and hands frames on in order.

#include "tethra/driver_tethra/link/trldatalink.h"
#include "tethra/driver_tethra/link/trlfeccode.h"
#include "tethra/driver_tethra/link/trlfecraid6.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
using namespace TRLFECLayout;

/// A data link whose records go into a list for the test to deliver.
class CWireLink final : public TRLDataLink {
public:
    // The reference is handed on to the base class; CEndOwner passes itself here while it is still
    // being built.
    explicit CWireLink(ITRLLinkOwner& owner) : TRLDataLink(owner, false) {}
    std::string GetStatusText() const override { return "wire"; }
    void Shutdown() override {}
    // Keeps a copy of the record and reports success whatever happens to it later. Losing and
    // delivering are left to the test, which empties the list itself.
    bool SendRecord(const TRLRecord_t& record, bool bFlush) override {
        {
            const std::scoped_lock lock(mutex);
            sent.push_back(record);
            senders.insert(std::this_thread::get_id());
            bLastFlush = bFlush;
        }
        // Called with the lock released: the callback may wait for another thread that sends
        // through this same link, and holding the mutex would block both.
        if (onSend)
            onSend(record);
        return true;
    }
    /// Called on the sender's thread as each record goes out.
    std::function<void(const TRLRecord_t&)> onSend;
    // Guards the list, the flush flag and the thread ids, as records can come from the test's
    // thread and from a transport's own.
    std::mutex mutex;
    std::deque<TRLRecord_t> sent;
    /// Whether the last record sent was to go out at once.
    bool bLastFlush = false;
    // The threads that have sent records, for the test that expects sending to happen off its own
    // thread.
    std::set<std::thread::id> senders;
};

/// The decoder's side: frames as they were submitted, in order.
class CFrameCollector final : public ITRLFrameRender {
public:
    // Gives each frame a buffer of its own. Entries are added at the end of a deque and none is
    // removed, so spans handed out earlier stay valid.
    std::span<std::byte> AcquireFrameBuffer(uint16_t) override {
        buffers.emplace_back(k_unMaxExpectedFrameBytes);
        return buffers.back();
    }
    void SetFrameDescription(const TRLFrameDescription_t& description, uint16_t,
                             uint32_t) override {
        descriptions.push_back(description.unFrameIndex);
    }
    void ClearFrameDescription(uint32_t) override {}
    // Copies the bytes, so a later change to the submitted memory cannot alter what the tests
    // compare.
    void SubmitFrame(std::span<const std::byte> frame, uint16_t usFrame, bool) override {
        frames.emplace_back(usFrame, std::vector<std::byte>(frame.begin(), frame.end()));
    }
    void ResetDecoder() override { ++resets; }

    std::deque<std::vector<std::byte>> buffers;
    std::vector<std::pair<uint16_t, std::vector<std::byte>>> frames;
    std::vector<uint32_t> descriptions;
    int resets = 0;
};

class CEndOwner final : public ITRLLinkOwner {
public:
    CEndOwner() : link(*this) {}
    // An owner counts as the headset's end once it has a render, so pRender must be set before
    // packets are handed to its receiver.
    bool IsServerSide() const override { return pRender == nullptr; }
    void OnMessage(const TRLRecord_t&, TRLDataLink&) override {}
    TRLDataLink* GetFirstDataLink() override { return &link; }
    ITRLFrameRender* GetFrameRender() override { return pRender; }
    void HandleUnrecoverableError(int nError) override { errors.push_back(nError); }
    void OnFrameAck(const TRLRecord_t& record) override {
        acks.push_back(record.header.usSequence);
    }
    TRLLinkSettings_t ReadLinkSettings() const override { return settings; }
    // Gives the default until a value has been set. The tests read the transport's counters, such
    // as "rexmitReq", straight from the map.
    double GetSessionValue(std::string_view svName, double flDefault) const override {
        const auto found = values.find(std::string(svName));
        return found == values.end() ? flDefault : found->second;
    }
    void SetSessionValue(std::string_view svName, double flValue) override {
        values[std::string(svName)] = flValue;
    }
    void AdvanceFrameLog() override { ++nFrameLogRecords; }
    // Has a lock of its own because a transport can leave marks from its sending thread while the
    // test collects them.
    void RecordTraceMark(char cMark, uint32_t unValue) override {
        const std::scoped_lock lock(marksMutex);
        marks.emplace_back(cMark, unValue);
    }
    /// The marks so far, as "<mark><value>" words, and forgets them.
    std::string TakeMarks() {
        const std::scoped_lock lock(marksMutex);
        std::string sMarks;
        // The exchange empties the list while the loop runs over the old marks. A mark C and a
        // mark L, both with value 0, become "C0 L0".
        for (const auto& [cMark, unValue] : std::exchange(marks, {}))
            sMarks += (sMarks.empty() ? "" : " ") + std::string(1, cMark) + std::to_string(unValue);
        return sMarks;
    }

    // Before the link, whose frame transport reads them as it is made.
    TRLLinkSettings_t settings;
    CWireLink link;
    ITRLFrameRender* pRender = nullptr;
    std::vector<int> errors;
    std::vector<uint16_t> acks;
    std::map<std::string, double> values;
    std::atomic<int> nFrameLogRecords = 0;
    std::mutex marksMutex;
    std::vector<std::pair<char, uint32_t>> marks;
};

// The same seed and size give the same bytes on each run, so a frame can be rebuilt for
// comparison. Each byte is the low part of one random number.
std::vector<std::byte> Pattern(size_t unBytes, uint32_t unSeed) {
    std::vector<std::byte> bytes(unBytes);
    std::mt19937 random(unSeed);
    for (std::byte& b : bytes) {
        b = static_cast<std::byte>(random());
    }
    return bytes;
}

TRLFrameDescription_t Description(uint32_t unIndex) {
    // Fields not set below are zero.
    TRLFrameDescription_t description{};
    description.unFrameIndex = unIndex;
    description.unFlags = 1;
    return description;
}

/// Which records the wire loses: by frame and packet id, each only the first time it passes.
struct Loss_t {
    uint16_t usFrame;
    uint16_t usId; ///< k_unMetadataId: every copy of the frame's metadata.
};

/// The sum of the values of one mark in a TakeMarks text.
uint32_t MarkSum(const std::string& sMarks, char cMark) {
    // Adds up the numbers behind one mark: "B2 C0 B1" gives 3 for B. Each round starts at the
    // first character of a word.
    uint32_t unSum = 0;
    for (size_t n = 0; n < sMarks.size(); n = sMarks.find(' ', n) + 1) {
        if (sMarks[n] == cMark)
            unSum += static_cast<uint32_t>(std::stoul(sMarks.substr(n + 1)));
        // The last word has no space after it. Going on would add one to npos, which wraps to 0
        // and starts the text over without end.
        if (sMarks.find(' ', n) == std::string::npos)
            break;
    }
    return unSum;
}

class FrameTransport : public ::testing::Test {
protected:
    FrameTransport() : sender(pcEnd, 32), receiver(headsetEnd, 32) {
        headsetEnd.pRender = &decoder;
    }

    /// Moves records both ways until the wire is quiet.
    void Pump() {
        // Delivered packets can bring requests, and served requests can bring more packets, so
        // both directions must be empty before the wire counts as quiet.
        while (!pcEnd.link.sent.empty() || !headsetEnd.link.sent.empty()) {
            DeliverToHeadset();
            while (!headsetEnd.link.sent.empty()) {
                // A copy, because the entry is removed before the sender handles it.
                const TRLRecord_t record = headsetEnd.link.sent.front();
                headsetEnd.link.sent.pop_front();
                requests.push_back(record);
                sender.HandleControlRecord(record);
            }
        }
    }
    void DeliverToHeadset() {
        // Takes all that has been sent so far as one batch, so that reorder can move records about
        // within it.
        std::vector<TRLRecord_t> batch(pcEnd.link.sent.begin(), pcEnd.link.sent.end());
        pcEnd.link.sent.clear();
        if (reorder) {
            reorder(batch);
        }
        for (const TRLRecord_t& record : batch) {
            if (!Lose(record)) {
                receiver.AcceptPacket(record);
            }
        }
    }
    // A listed packet is lost once and its entry erased, so the copy sent again gets through. A
    // metadata entry stays until a copy with a nonzero extra field passes, which lets it swallow
    // the earlier copies as well.
    bool Lose(const TRLRecord_t& record) {
        // Metadata has no packet id, and its extra field means something else, so it is matched
        // under an id of its own.
        const uint16_t usId = record.header.unType == TRLVideoRecord_Metadata
                                  ? k_unMetadataId
                                  : record.header.usExtra;
        for (auto it = losses.begin(); it != losses.end(); ++it) {
            if (it->usFrame == record.header.usSequence && it->usId == usId) {
                if (usId != k_unMetadataId) {
                    losses.erase(it);
                } else if (record.header.usExtra != 0) {
                    // The last copy of a frame's metadata ends its loss.
                    losses.erase(it);
                }
                return true;
            }
        }
        // Asked only for records that no entry matched; with no function set, nothing more is
        // lost.
        return randomLoss && randomLoss();
    }
    /// Runs the receiver's periodic requests, as its link's ticks do, until the condition holds.
    template <typename Condition>
    bool TickUntil(Condition&& condition) {
        // Missing packets are asked for only after some time has passed, so a single call may do
        // nothing and the check is repeated.
        return support::WaitFor([&] {
            receiver.CheckRetransmits();
            Pump();
            return condition();
        });
    }
    void Send(uint16_t usIndex, const std::vector<std::byte>& frame) {
        // A failed assertion here leaves Send and not the test that called it.
        ASSERT_TRUE(sender.SubmitFrame(frame, Description(usIndex), 0));
        Pump();
    }
    std::vector<uint16_t> RequestedIds(uint16_t usFrame) const {
        std::vector<uint16_t> ids;
        for (const TRLRecord_t& request : requests) {
            if (request.header.unType != TRLFECControl_RetransmitRequest ||
                request.header.usSequence != usFrame) {
                continue;
            }
            // The length counts bytes and each id takes two, so a length of 6 holds three ids.
            // They are copied out because the payload need not be aligned for them.
            for (size_t i = 0; i < request.header.usLength / 2u; ++i) {
                uint16_t usId = 0;
                std::memcpy(&usId, request.payload + 2 * i, 2);
                ids.push_back(usId);
            }
        }
        return ids;
    }

    // Both owners stand before the transports, which are built with references to them and so must
    // be destroyed first.
    CEndOwner pcEnd;
    CEndOwner headsetEnd;
    CFrameCollector decoder;
    TRLFECRAID6 sender;
    TRLFECRAID6 receiver;
    std::vector<Loss_t> losses;
    std::function<bool()> randomLoss;
    std::function<void(std::vector<TRLRecord_t>&)> reorder;
    std::vector<TRLRecord_t> requests;
};

TEST(FECCode, AnyTwoLostPacketsOfAStripeAreRebuilt) {
    std::vector<std::vector<std::byte>> packets;
    for (uint32_t i = 0; i < 10; ++i) {
        packets.push_back(Pattern(k_unPacketBytes, i + 1));
    }
    const TRLFECCode code;
    TRLFECCode::DataPointers_t data{};
    for (uint32_t j = 0; j < 8; ++j) {
        data[j] = packets[j].data();
    }
    // The two packets after the eight data packets. Their first contents do not matter, as Encode
    // writes over them.
    const TRLFECCode::ParityPointers_t parity{packets[8].data(), packets[9].data()};
    code.Encode(data, parity);
    // Taken after Encode, so that rebuilt parity is compared as well as rebuilt data. The pointers
    // still refer to the first set of packets.
    const auto original = packets;
    // Goes through all 45 pairs of ten packets: two data packets, one data and one parity, and
    // both parity packets.
    for (int a = 0; a < 10; ++a) {
        for (int b = a + 1; b < 10; ++b) {
            // Two different wrong fillings, so a Decode that read an erased packet or left it as
            // it was would show.
            std::fill(packets[a].begin(), packets[a].end(), std::byte{0x5A});
            std::fill(packets[b].begin(), packets[b].end(), std::byte{0xA5});
            const int erasures[] = {a, b};
            ASSERT_EQ(code.Decode(erasures, data, parity), 0) << a << "," << b;
            // Each pair relies on the one before it having been restored in full.
            EXPECT_EQ(packets, original) << "lost " << a << " and " << b;
        }
    }
}

TEST_F(FrameTransport, FramesArriveWholeThroughLossesTheParityRepairs) {
    // 19556 bytes: ids 0 to 15 fill two stripes, 16 to 18 are whole packets and 19 carries the
    // last 100 bytes.
    constexpr uint32_t k_unShortTail = 2 * 8 * 1024 + 3 * 1024 + 100; // last stripe: 4 packets
    struct Case_t {
        const char* pchName;
        uint32_t unBytes;
        std::vector<uint16_t> lostIds;
    } const cases[] = {
        {"one byte", 1, {}},
        {"two groups", 65537, {}},
        {"largest frame", k_unMaxFrameBytes, {}},
        {"two data packets of a full stripe", 16 * 1024, {3, 5}},
        {"a data packet and the stripe's P", 16 * 1024, {9, k_unFirstParityId + 2}},
        {"two packets of a short last stripe", k_unShortTail, {16, 19}},
        {"the short last packet and another", k_unShortTail, {19, 17}},
    };
    uint16_t usFrame = 0;
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.pchName);
        for (const uint16_t usId : c.lostIds) {
            // Must be listed before Send, which delivers the frame at once.
            losses.push_back({usFrame, usId});
        }
        const auto frame = Pattern(c.unBytes, usFrame);
        Send(usFrame, frame);
        ASSERT_EQ(decoder.frames.size(), usFrame + 1u);
        EXPECT_EQ(decoder.frames.back().first, usFrame);
        EXPECT_EQ(decoder.frames.back().second, frame);
        // A frame could also become whole through a resend, so the absence of requests is what
        // shows that the parity did it.
        EXPECT_TRUE(RequestedIds(usFrame).empty()) << "repaired without asking";
        ++usFrame;
    }
    // Reading through the map's brackets also gives 0 when the counter was never set.
    EXPECT_EQ(headsetEnd.values["rexmitReq"], 0);
}

TEST_F(FrameTransport, ThreeLostInAStripeAreAskedForAndResentOnce) {
    const auto frame = Pattern(20000, 7);
    // All three ids are among the first eight packets, one stripe, and its two parity packets can
    // replace only two of them.
    losses = {{0, 1}, {0, 2}, {0, 6}};
    ASSERT_TRUE(sender.SubmitFrame(frame, Description(0), 0));
    Pump();
    EXPECT_TRUE(decoder.frames.empty());
    ASSERT_TRUE(TickUntil([&] { return decoder.frames.size() == 1; }));
    EXPECT_EQ(decoder.frames[0].second, frame);
    // The periodic request's budget grows with the quiet; once one packet is back the parity
    // rebuilds the other two, so the request may stop short of all three.
    const auto asked = RequestedIds(0);
    ASSERT_FALSE(asked.empty());
    for (const uint16_t usId : asked) {
        EXPECT_TRUE(usId == 1 || usId == 2 || usId == 6) << usId;
    }
    // Both counters must agree with the ids on the wire: each id asked for is counted once and
    // answered with one record.
    EXPECT_EQ(headsetEnd.values["rexmitReq"], asked.size());
    const double flSent = pcEnd.values["rexmitSent"];
    EXPECT_EQ(flSent, asked.size());

    // A request repeated at once is served once.
    TRLRecord_t request{};
    const uint16_t ids[] = {4, 4};
    // The sequence field names frame 0, and the length of 4 bytes covers the two ids.
    request.header = {TRLRecordClass_FECControl, TRLFECControl_RetransmitRequest, 0, 4, 0};
    std::memcpy(request.payload, ids, sizeof(ids));
    sender.HandleControlRecord(request);
    sender.HandleControlRecord(request);
    // Packet 4 was named four times over the two requests, twice in each.
    EXPECT_EQ(pcEnd.link.sent.size(), 1u);
    // The list's last id was passed over, and still the packet went out at once.
    EXPECT_TRUE(pcEnd.link.bLastFlush);
    EXPECT_EQ(pcEnd.values["rexmitSent"], flSent + 1);
}

TEST_F(FrameTransport, ARequestWhileTheFrameStillGoesOutIsHandledAtOnce) {
    // Three groups; as the last one starts, the headset asks for a packet of the first.
    const auto frame = Pattern(3 * k_unDataPerGroup * k_unPacketBytes, 3);
    // Set on the requester's thread and polled on the sender's, hence atomic.
    std::atomic<bool> bHandled = false;
    std::optional<std::jthread> requester;
    pcEnd.link.onSend = [&](const TRLRecord_t& record) {
        // Lets through only the first data packet of the third group, and only once. The packet
        // sent again in answer has id 5 and so starts no second request.
        if (requester || record.header.unType != TRLVideoRecord_Packet ||
            record.header.usExtra != 2 * k_unDataPerGroup)
            return;
        // The request needs a thread of its own: made on the sending thread, it could not show
        // whether the two hold each other up.
        requester.emplace([&] {
            TRLRecord_t request{};
            const uint16_t usId = 5;
            request.header = {TRLRecordClass_FECControl, TRLFECControl_RetransmitRequest, 0,
                              sizeof(usId), 0};
            std::memcpy(request.payload, &usId, sizeof(usId));
            sender.HandleControlRecord(request);
            bHandled = true;
        });
        // The sender goes on only after this: the receive thread must not wait for it.
        EXPECT_TRUE(support::WaitFor([&] { return bHandled.load(); }));
    };
    ASSERT_TRUE(sender.SubmitFrame(frame, Description(0), 0));
    EXPECT_TRUE(requester);
    // Joins the thread before the callback is cleared, as its answer goes out through SendRecord
    // and may still be using it. After this the wire is back to one thread.
    requester.reset();
    pcEnd.link.onSend = nullptr;
    Pump();
    ASSERT_EQ(decoder.frames.size(), 1u);
    EXPECT_EQ(decoder.frames[0].second, frame);
}

TEST_F(FrameTransport, EachEndMarksItsStepsAndClosesOneFrameLogRecordPerFrame) {
    // Two groups: a metadata copy before them and one after each.
    Send(0, Pattern(65537, 5));
    // Each word is one mark character followed by its value, so "20" is mark 2 with value 0. The
    // order of the steps is part of what is checked.
    EXPECT_EQ(pcEnd.TakeMarks(), "20 d0 30 40 50 e0 =0");
    // The later copies reach a frame that is complete already.
    EXPECT_EQ(headsetEnd.TakeMarks(), "C0 L0");
    EXPECT_EQ(pcEnd.nFrameLogRecords, 1);
    EXPECT_EQ(headsetEnd.nFrameLogRecords, 1);

    // Three lost in a stripe: the count asked for, then the count sent again.
    losses = {{1, 1}, {1, 2}, {1, 6}};
    Send(1, Pattern(20000, 6));
    // Clears the marks left by the first sending, so that the texts below cover only the request
    // and its answer.
    pcEnd.TakeMarks();
    headsetEnd.TakeMarks();
    ASSERT_TRUE(TickUntil([&] { return decoder.frames.size() == 2; }));
    const std::string sAsked = headsetEnd.TakeMarks();
    const std::string sServed = pcEnd.TakeMarks();
    EXPECT_GT(MarkSum(sAsked, 'B'), 0u) << sAsked;
    // Sums are compared because the receiver may ask in several rounds, each with a mark of its
    // own.
    EXPECT_EQ(MarkSum(sServed, '<'), MarkSum(sAsked, 'B')) << sServed;
    EXPECT_TRUE(sAsked.ends_with(" L1")) << sAsked;
    EXPECT_EQ(headsetEnd.nFrameLogRecords, 2);
}

TEST_F(FrameTransport, ALostMetadataIsAskedForAsItsOwnId) {
    const auto frame = Pattern(3 * 1024, 3); // whole packets only: the size needs the metadata
    losses = {{0, k_unMetadataId}};
    Send(0, frame);
    EXPECT_TRUE(decoder.frames.empty());
    ASSERT_TRUE(TickUntil([&] { return decoder.frames.size() == 1; }));
    // Only the metadata is missing, so it has to be the first id asked for, although every data
    // packet has arrived.
    EXPECT_EQ(RequestedIds(0).front(), k_unMetadataId);
    EXPECT_EQ(decoder.frames[0].second, frame);
}

TEST_F(FrameTransport, AFrameDroppedWholeIsAskedForAndTheNextWaitsForIt) {
    const auto first = Pattern(5000, 1);
    const auto dropped = Pattern(9000, 2);
    const auto last = Pattern(7000, 3);
    Send(0, first);
    // 9000 bytes take nine packets, ids 0 to 8. They span two stripes, which is why four parity
    // ids follow.
    for (uint16_t usId = 0; usId < 9; ++usId) {
        losses.push_back({1, usId});
    }
    losses.push_back({1, k_unFirstParityId});
    losses.push_back({1, k_unFirstParityId + 1});
    losses.push_back({1, k_unFirstParityId + 2});
    losses.push_back({1, k_unFirstParityId + 3});
    losses.push_back({1, k_unMetadataId});
    Send(1, dropped);
    EXPECT_EQ(decoder.frames.size(), 1u);
    // Nothing of frame 1 has arrived, so it takes a later frame to show the receiver that one is
    // missing.
    Send(2, last);
    ASSERT_TRUE(TickUntil([&] { return decoder.frames.size() == 3; }));
    EXPECT_FALSE(RequestedIds(1).empty());
    // Frame 2 was complete first and must still be handed over after frame 1.
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(decoder.frames[i].first, i);
    }
    EXPECT_EQ(decoder.frames[1].second, dropped);
    EXPECT_EQ(decoder.frames[2].second, last);
}

TEST_F(FrameTransport, EveryFrameDecodesInOrderThroughRandomLossAndReordering) {
    std::mt19937 random(33);
    // Loses about 5 records in 100, among them copies that are being sent again.
    randomLoss = [&] { return random() % 100 < 5; };
    reorder = [&](std::vector<TRLRecord_t>& batch) {
        // Shuffles within runs of four, so a record moves by three places at most. The last one to
        // four records keep their order: of 8 records only the first four are mixed.
        for (size_t i = 0; i + 4 < batch.size(); i += 4) {
            std::shuffle(batch.begin() + i, batch.begin() + i + 4, random);
        }
    };
    std::vector<std::vector<std::byte>> sent;
    for (uint16_t usFrame = 0; usFrame < 24; ++usFrame) {
        // Sizes run from 1000 to 70000 bytes, so the later frames need more than one stripe and
        // the largest need two groups.
        sent.push_back(Pattern(1000 + usFrame * 3000u, usFrame));
        ASSERT_TRUE(sender.SubmitFrame(sent.back(), Description(usFrame), 0));
        Pump();
        // One periodic check after each frame, so requests for old frames mix with the sending of
        // new ones.
        receiver.CheckRetransmits();
    }
    // Fetches what is still missing when the last frame has been sent.
    ASSERT_TRUE(TickUntil([&] { return decoder.frames.size() == sent.size(); }));
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(decoder.frames[i].first, i);
        EXPECT_EQ(decoder.frames[i].second, sent[i]) << "frame " << i;
    }
    EXPECT_TRUE(headsetEnd.errors.empty());
}

TEST_F(FrameTransport, AFrameTooBigIsRefusedEveryTime) {
    const std::vector<std::byte> tooBig(k_unMaxFrameBytes + 1);
    // SubmitFrame still returns true, as Send asserts it; the refusal reaches the owner as error
    // -22.
    Send(0, tooBig);
    Send(1, tooBig);
    EXPECT_EQ(pcEnd.errors, (std::vector<int>{-22, -22}));
    EXPECT_TRUE(decoder.frames.empty());
}

TEST_F(FrameTransport, BadRequestsAndPacketsAreDroppedAndFramesGoOn) {
    Send(0, Pattern(4000, 1));
    const auto sentBefore = pcEnd.values["rexmitSent"];

    TRLRecord_t request{};
    // Frame 0 was sent and can be asked for, so these ids are the only thing wrong with the first
    // request.
    const uint16_t ids[] = {4096, 5000, 0xFFFE};
    request.header = {TRLRecordClass_FECControl, TRLFECControl_RetransmitRequest, 0, 6, 0};
    std::memcpy(request.payload, ids, sizeof(ids));
    sender.HandleControlRecord(request);
    request.header.usSequence = 9; // a frame never sent
    sender.HandleControlRecord(request);
    request.header.usLength = 1; // shorter than one id
    sender.HandleControlRecord(request);
    EXPECT_TRUE(pcEnd.link.sent.empty());
    EXPECT_EQ(pcEnd.values["rexmitSent"], sentBefore);

    TRLRecord_t packet{};
    // Both bad records carry the number of the next frame, so anything the receiver kept from them
    // would spoil the real frame 1 sent below.
    packet.header = {TRLRecordClass_Video, TRLVideoRecord_Packet, 1, 1024, 4096};
    receiver.AcceptPacket(packet);
    packet.header = {TRLRecordClass_Video, TRLVideoRecord_Metadata, 1, 10, 0}; // short metadata
    receiver.AcceptPacket(packet);

    const auto next = Pattern(3000, 2);
    Send(1, next);
    ASSERT_EQ(decoder.frames.size(), 2u);
    EXPECT_EQ(decoder.frames[1].second, next);
}

TEST_F(FrameTransport, AcknowledgementsBoundTheFramesInFlight) {
    EXPECT_EQ(sender.GetFramesInFlight(), 0);
    for (uint16_t usFrame = 0; usFrame < 6; ++usFrame) {
        Send(usFrame, Pattern(100, usFrame));
    }
    EXPECT_EQ(sender.GetFramesInFlight(), 0) << "nothing acknowledged yet";
    TRLRecord_t ack{};
    ack.header = {TRLRecordClass_FECControl, TRLFECControl_FrameAcknowledgement, 1, 4, 0};
    // An acknowledgement of 4 bytes must change neither the count nor the owner's list; the same
    // one with 8 bytes is accepted.
    sender.HandleControlRecord(ack); // too short to hold the frames' times
    EXPECT_EQ(sender.GetFramesInFlight(), 0);
    ack.header.usLength = 8;
    sender.HandleControlRecord(ack);
    EXPECT_EQ(sender.GetFramesInFlight(), 5);
    // A single entry: the short acknowledgement was not passed on to the owner.
    EXPECT_EQ(pcEnd.acks, (std::vector<uint16_t>{1}));
    // After a reset the count reads zero again, as it did before the first acknowledgement.
    sender.ReportStreamReset();
    EXPECT_EQ(sender.GetFramesInFlight(), 0);
}

TEST(FrameTransportThread, QueuedFramesLeaveInOrderFromTheTransportsOwnThread) {
    CEndOwner pc;
    // Has to be set before the sender is made, because the transport reads the settings in its
    // constructor.
    pc.settings.bAsyncSend = true;
    TRLFECRAID6 sender(pc, 32);
    const std::vector<std::vector<std::byte>> frames = {Pattern(70'000, 1), Pattern(10, 2),
                                                        Pattern(5000, 3)};
    for (uint32_t unFrame = 0; unFrame < frames.size(); ++unFrame)
        ASSERT_TRUE(sender.SubmitFrame(frames[unFrame], Description(unFrame), 0));

    // Each frame's metadata goes out before and after each of its groups: 3, 2 and 2 copies.
    const auto Metadata = [&] {
        // The transport's thread may still be adding records while they are counted.
        const std::scoped_lock lock(pc.link.mutex);
        return std::ranges::count_if(pc.link.sent, [](const TRLRecord_t& record) {
            return record.header.unType == TRLVideoRecord_Metadata;
        });
    };
    // A frame's last metadata copy follows its last group, so the seventh copy is the last record
    // of all three frames. After it the list no longer grows and is read below without the lock.
    ASSERT_TRUE(support::WaitFor([&] { return Metadata() == 7; }));
    // Not one record may have gone out on the thread that called SubmitFrame.
    EXPECT_FALSE(pc.link.senders.contains(std::this_thread::get_id()));

    CEndOwner headset;
    CFrameCollector decoder;
    headset.pRender = &decoder;
    TRLFECRAID6 receiver(headset, 32);
    // Nothing is lost or reordered here, so one pass in sending order must complete all frames
    // without a request.
    for (const TRLRecord_t& record : pc.link.sent)
        receiver.AcceptPacket(record);
    ASSERT_EQ(decoder.frames.size(), frames.size());
    for (uint16_t usFrame = 0; usFrame < frames.size(); ++usFrame) {
        EXPECT_EQ(decoder.frames[usFrame].first, usFrame);
        EXPECT_EQ(decoder.frames[usFrame].second, frames[usFrame]);
    }
}

} // namespace
