/*
 * Checks the protocol by which two value transports keep each other's values up to date. Setting a
 * value starts a generation that is cut into 128-byte chunks; Build collects acknowledgements and
 * unacknowledged chunks into a payload, and ProcessPayload reads them at the other end. Received
 * and acknowledged values are announced to listeners during a later Build, so many tests build
 * once more before they look at counts. The tests cover limits, repetition, queued values,
 * invalidation, listener threads and the session watch that triggers a replay.
 */
#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/trlclientsessionwatch.h"

#include "support/logcapture.h"
#include "wire.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace valuestest;

namespace {

/// Two transports passing payloads to each other without loss.
struct Pair_t {
    CVariableTransport pc;
    CVariableTransport headset;

    /// Exchanges payloads until neither end has anything left to say.
    void Settle() {
        for (int n = 0; n < 100; ++n) {
            // Both payloads are built before either is delivered, so an answer to this round's
            // data leaves in the next round at the earliest.
            const Payload_t toHeadset = Build(pc);
            const Payload_t toPc = Build(headset);
            Deliver(headset, toHeadset);
            Deliver(pc, toPc);
            // Both must be empty in the same round. One empty side alone may still owe an answer
            // to what it was just given.
            if (toHeadset.bytes.empty() && toPc.bytes.empty())
                return;
        }
        ADD_FAILURE() << "the ends never went quiet";
    }
};

} // namespace

TEST(VariableTransport, SettersRejectIdsAndLengthsBeyondTheLimits) {
    struct Case_t {
        ValueTransportID unId;
        size_t unLength;
        int nResult;
    };
    // 50 is the highest id accepted. A value of exactly the maximum length passes and one byte
    // more is refused.
    const Case_t cases[] = {
        {50, 4, 0},
        {51, 4, CVariableTransport::k_nRejected},
        {127, 4, CVariableTransport::k_nRejected},
        {5, CVariableTransport::k_unMaxValueLength, 0},
        {5, CVariableTransport::k_unMaxValueLength + 1, CVariableTransport::k_nRejected},
    };
    // One buffer as long as the longest case serves them all, so no length reaches past it.
    const std::vector<std::byte> bytes(CVariableTransport::k_unMaxValueLength + 1);
    for (const Case_t& test : cases) {
        SCOPED_TRACE(testing::Message() << test.unId << " / " << test.unLength);
        CVariableTransport transport;
        EXPECT_EQ(transport.SetVariable(test.unId, bytes.data(), test.unLength), test.nResult);
    }
}

TEST(VariableTransport, A300ByteValueGoesOutAsThreeChunksAndArrivesWhole) {
    Pair_t ends;
    ListenerCounts_t pcHeard, headsetHeard;
    pcHeard.Listen(ends.pc, 30);
    headsetHeard.Listen(ends.headset, 30);
    const auto value = Pattern(300);
    ASSERT_EQ(ends.pc.SetVariableEx(30, value.data(), value.size(), false), 0);

    const Payload_t first = Build(ends.pc);
    EXPECT_THAT(first.chunks,
                testing::ElementsAre(Chunk_t{1, 30, 0, 300, 128}, Chunk_t{1, 30, 1, 300, 128},
                                     Chunk_t{1, 30, 2, 300, 44}));
    // Three heads of 8 bytes and 300 bytes of value make 324.
    EXPECT_EQ(first.bytes.size(), 3 * 8 + 300u);
    // The bytes of the value follow each head from offset chunk x 128.
    EXPECT_TRUE(std::equal(value.begin() + 256, value.end(), first.bytes.end() - 44));
    Deliver(ends.headset, first);
    // The first payload was delivered by hand; settling carries the acknowledgements back.
    ends.Settle();

    EXPECT_EQ(Received(ends.headset, 30), value);
    EXPECT_EQ(headsetHeard.received[30], 1);
    EXPECT_EQ(pcHeard.acknowledged[30], 1);
    EXPECT_TRUE(Build(ends.pc).bytes.empty()) << "acknowledged chunks are not repeated";
}

TEST(VariableTransport, AnUnchangedStateValueIsNotSentAgainButEventsAre) {
    Pair_t ends;
    ListenerCounts_t heard;
    heard.Listen(ends.headset, 11);
    heard.Listen(ends.headset, 19);
    const uint32_t unWord = 1234;
    ASSERT_EQ(ends.pc.SetVariableEx(11, &unWord, 4, false), 0);
    ASSERT_EQ(ends.pc.SetVariable(19, &unWord, 4), 0);
    ends.Settle();
    // Id 11 is set without force, so equal bytes are refused. Id 19 goes through SetVariable,
    // which sends equal bytes again as a new generation.
    EXPECT_EQ(ends.pc.SetVariableEx(11, &unWord, 4, false), CVariableTransport::k_nUnchanged);
    ASSERT_EQ(ends.pc.SetVariable(19, &unWord, 4), 0);
    const Payload_t again = Build(ends.pc);
    EXPECT_THAT(again.chunks, testing::ElementsAre(Chunk_t{2, 19, 0, 4, 4}));
    Deliver(ends.headset, again);
    ends.Settle();
    EXPECT_EQ(heard.received[11], 1);
    EXPECT_EQ(heard.received[19], 2);
    // With force, the same bytes go out again.
    ASSERT_EQ(ends.pc.SetVariableEx(11, &unWord, 4, true), 0);
    // Generation 2 and not 3: the refused call above did not use up a number.
    EXPECT_THAT(Build(ends.pc).chunks, testing::ElementsAre(Chunk_t{2, 11, 0, 4, 4}));
}

TEST(VariableTransport, AcknowledgedRunsAreSkippedAndTheRestRepeats) {
    CVariableTransport pc;
    const auto value = Pattern(4 * 128);
    ASSERT_EQ(pc.SetVariable(20, value.data(), value.size()), 0);
    // This build sends all four chunks. They stay due until acknowledged, so the later build can
    // tell what the acknowledgements removed.
    ASSERT_EQ(Build(pc).chunks.size(), 4u);
    // The headset acknowledges chunks 2 and then 1; a stale generation and a chunk out of range
    // change nothing.
    const VariableAckRecord_t acks[] = {{1, 20, 2}, {1, 20, 1}, {7, 20, 0}, {1, 20, 9}};
    // Acknowledgements enter through the same call as chunks. Each is generation, id and chunk:
    // the third names generation 7 while 1 is current, and the fourth names chunk 9 of a value
    // that has 0 to 3.
    pc.ProcessPayload(reinterpret_cast<const std::byte*>(acks), sizeof(acks));
    const Payload_t repeat = Build(pc);
    ASSERT_EQ(repeat.chunks.size(), 2u);
    EXPECT_EQ(repeat.chunks[0].usChunk, 0);
    EXPECT_EQ(repeat.chunks[1].usChunk, 3);
}

TEST(VariableTransport, ANewerValueWaitsUntilTheOlderIsAcknowledgedAndOnlyTheNewestGoes) {
    Pair_t ends;
    const uint32_t values[] = {1, 2, 3};
    ASSERT_EQ(ends.pc.SetVariable(42, &values[0], 4), 0);
    // Built but held back, so the value is on its way and unacknowledged while newer ones are set.
    const Payload_t first = Build(ends.pc);
    ASSERT_EQ(ends.pc.SetVariable(42, &values[1], 4), 0);
    // 3 takes the place of 2 in the queue; it does not line up behind it.
    ASSERT_EQ(ends.pc.SetVariable(42, &values[2], 4), 0);
    // The first is still unacknowledged: it repeats, the newer ones wait.
    EXPECT_THAT(Build(ends.pc).chunks, testing::ElementsAre(Chunk_t{1, 42, 0, 4, 4}));
    Deliver(ends.headset, first);
    ends.Settle();
    uint32_t unReceived = 0;
    // The return value is the length of the value, 4 bytes here.
    EXPECT_EQ(ends.headset.GetVariable(42, &unReceived, 4), 4);
    EXPECT_EQ(unReceived, 3u);
}

TEST(VariableTransport, AckRecordsGoFirstAndTheCapacityBoundsThePayload) {
    CVariableTransport pc, headset;
    const auto value = Pattern(100);
    ASSERT_EQ(pc.SetVariable(29, value.data(), value.size()), 0);
    ASSERT_EQ(pc.SetVariable(44, value.data(), 10), 0);
    // The headset now owes two acknowledgements, for ids 29 and 44.
    Deliver(headset, Build(pc));
    ASSERT_EQ(headset.SetVariable(35, value.data(), 10), 0);
    // Capacity 8: one acknowledgement (4 + 4 must stay below 8), no chunk.
    const Payload_t small = Build(headset, 8);
    EXPECT_EQ(small.acks.size(), 1u);
    EXPECT_TRUE(small.chunks.empty());
    // An acknowledgement goes out once: the one for id 29 left in the small payload, so only the
    // one for 44 remains. Chunks differ in that they repeat until answered.
    const Payload_t rest = Build(headset);
    ASSERT_EQ(rest.acks.size(), 1u);
    EXPECT_EQ(rest.acks[0].unId, 44);
    EXPECT_THAT(rest.chunks, testing::ElementsAre(Chunk_t{1, 35, 0, 10, 10}));
    // One acknowledgement of 4 bytes, one head of 8 and a body of 10.
    EXPECT_EQ(rest.bytes.size(), 4 + 8 + 10u);
}

TEST(VariableTransport, AnEmptyValueCountsAsAcknowledgedAndReachesNobody) {
    CVariableTransport pc;
    // Length 0 has no chunk to send and so nothing that could be acknowledged. If it counted as
    // pending, the next value of this id would wait forever.
    ASSERT_EQ(pc.SetVariable(21, nullptr, 0), 0);
    EXPECT_TRUE(Build(pc).bytes.empty());
    const uint32_t unWord = 5;
    ASSERT_EQ(pc.SetVariable(21, &unWord, 4), 0);
    // The empty value took generation 1, so the first one that is sent carries 2.
    EXPECT_THAT(Build(pc).chunks, testing::ElementsAre(Chunk_t{2, 21, 0, 4, 4}));
}

TEST(VariableTransport, ARepeatedGenerationIsSkippedExceptForTheSessionIds) {
    struct Case_t {
        ValueTransportID unId;
        int nDeliveries;
    };
    // Id 2 is announced on each arrival, id 13 only for a generation not seen before.
    const Case_t cases[] = {{13, 1}, {2, 2}};
    for (const Case_t& test : cases) {
        SCOPED_TRACE(test.unId);
        CVariableTransport pc, headset;
        ListenerCounts_t heard;
        heard.Listen(headset, test.unId);
        const uint64_t unNonce = 77;
        ASSERT_EQ(pc.SetVariable(test.unId, &unNonce, 8), 0);
        const Payload_t once = Build(pc);
        Deliver(headset, once);
        Deliver(headset, once);
        const Payload_t answer = Build(headset);
        // If a repeat went unanswered, a sender whose first acknowledgement was lost would never
        // stop sending.
        EXPECT_EQ(answer.acks.size(), 2u) << "a repeat is acknowledged all the same";
        EXPECT_EQ(heard.received[test.unId], test.nDeliveries);
    }
}

TEST(VariableTransport, AnUnknownIdIsSkippedAndTheRecordsAfterItAreRead) {
    CVariableTransport pc, headset;
    const uint32_t unWord = 9;
    ASSERT_EQ(pc.SetVariable(12, &unWord, 4), 0);
    const Payload_t valid = Build(pc);
    // 8 bytes of head and the 4 of body that the head claims. The id 200 is above the highest
    // valid one, but the length still tells where the next record starts.
    std::vector<std::byte> bytes(12);
    const VariableChunkHead_t unknown{0x81, 200, 0, 4};
    std::memcpy(bytes.data(), &unknown, sizeof(unknown));
    bytes.insert(bytes.end(), valid.bytes.begin(), valid.bytes.end());
    headset.ProcessPayload(bytes.data(), bytes.size());
    const Payload_t answer = Build(headset);
    // Only the known id is acknowledged.
    ASSERT_EQ(answer.acks.size(), 1u);
    EXPECT_EQ(answer.acks[0].unId, 12);
    EXPECT_EQ(Received(headset, 12).size(), 4u);
}

TEST(VariableTransport, InvalidationReplaysStateValuesNotEventsAndTakesAnyNextGeneration) {
    Pair_t ends;
    ListenerCounts_t heard;
    const uint32_t unWord = 3;
    for (ValueTransportID unId : {25u, 33u, 42u}) // state, forced, event
        heard.Listen(ends.headset, unId);
    // Id 25 is set without force, 33 with force, and 42 through SetVariable. The replay below
    // takes the first two and leaves out the third.
    ASSERT_EQ(ends.pc.SetVariableEx(25, &unWord, 4, false), 0);
    ASSERT_EQ(ends.pc.SetVariableEx(33, &unWord, 4, true), 0);
    ASSERT_EQ(ends.pc.SetVariable(42, &unWord, 4), 0);
    ASSERT_EQ(ends.headset.SetVariableEx(24, &unWord, 4, false), 0);
    ends.Settle();

    // A new headset: fresh transport whose first value of id 24 reuses generation 1.
    CVariableTransport newHeadset;
    ListenerCounts_t newHeard;
    for (ValueTransportID unId : {25u, 33u, 42u})
        newHeard.Listen(newHeadset, unId);
    ListenerCounts_t pcHeard;
    pcHeard.Listen(ends.pc, 24);
    // Everything has been acknowledged by now, so without this call the next build would have
    // nothing to send.
    ends.pc.InvalidateAll();
    const Payload_t replay = Build(ends.pc);
    std::vector<ValueTransportID> replayed;
    for (const Chunk_t& chunk : replay.chunks)
        replayed.push_back(chunk.unId);
    EXPECT_THAT(replayed, testing::ElementsAre(25, 33));
    Deliver(newHeadset, replay);
    // The new transport counts from 1, the generation that the PC already took for id 24 from the
    // old headset. Had the PC kept its record of it, this value would be skipped as a repeat.
    ASSERT_EQ(newHeadset.SetVariableEx(24, &unWord, 4, false), 0);
    Deliver(ends.pc, Build(newHeadset));
    // The payload is discarded; the build is needed to run the PC's listener for id 24.
    Build(ends.pc);
    EXPECT_EQ(newHeard.received[25], 1);
    EXPECT_EQ(newHeard.received[33], 1);
    EXPECT_EQ(newHeard.received[42], 0);
    EXPECT_EQ(pcHeard.received[24], 1) << "generation 1 again counts as new after invalidation";
}

TEST(VariableTransport, AListenerMaySetValuesAndAddListeners) {
    Pair_t ends;
    int nAnswers = 0;
    ends.pc.AddVariableListener(
        13,
        [&](ValueTransportID, bool bReceived) {
            if (!bReceived)
                return;
            const uint32_t unLatency = 1000;
            // Called from inside a listener, so the transport must not hold a lock that
            // SetVariableEx or AddVariableListener needs while it runs listeners.
            ends.pc.SetVariableEx(28, &unLatency, 4, false);
            // Added after the value was set, yet in time for its acknowledgement, which can come
            // only in a later round. It counts only calls with bReceived false, the ones for
            // acknowledgements.
            ends.pc.AddVariableListener(
                28, [&](ValueTransportID, bool bReceived) { nAnswers += bReceived ? 0 : 1; },
                nullptr);
        },
        nullptr);
    const auto description = Pattern(1160);
    // 1160 bytes arrive as ten chunks, but the listener runs once, when the value is whole.
    ASSERT_EQ(ends.headset.SetVariableEx(13, description.data(), description.size(), false), 0);
    ends.Settle();
    uint32_t unLatency = 0;
    EXPECT_EQ(ends.headset.GetVariable(28, &unLatency, 4), 4);
    EXPECT_EQ(unLatency, 1000u);
    EXPECT_EQ(nAnswers, 1);
}

TEST(VariableTransport, ABuilderLeavesItsListenersToTheThreadThatIsRunningOthers) {
    // The frame sending builds records while the present thread may wait for it, and the
    // session's thread may run a listener that waits for the present thread.
    constexpr auto k_deadline = std::chrono::seconds(30);
    Pair_t ends;
    // entered tells the test that the listener for 30 is running; release lets that listener
    // finish.
    std::promise<void> entered;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Atomic because the test reads it while the busy thread may be running the listener that adds
    // to it.
    std::atomic<int> nHeard31 = 0;
    ends.pc.AddVariableListener(
        30,
        [&](ValueTransportID, bool bReceived) {
            if (!bReceived)
                return;
            entered.set_value();
            released.wait();
        },
        nullptr);
    ends.pc.AddVariableListener(
        31, [&](ValueTransportID, bool bReceived) { nHeard31 += bReceived ? 1 : 0; }, nullptr);

    const uint32_t unValue = 7;
    ASSERT_EQ(ends.headset.SetVariableEx(30, &unValue, sizeof(unValue), false), 0);
    Deliver(ends.pc, Build(ends.headset));
    // Delivery only leaves the listener pending; this build runs it, and so this thread is the one
    // that gets held.
    std::thread busy([&] { (void)Build(ends.pc); });
    ASSERT_EQ(entered.get_future().wait_for(k_deadline), std::future_status::ready);

    ASSERT_EQ(ends.headset.SetVariableEx(31, &unValue, sizeof(unValue), false), 0);
    Deliver(ends.pc, Build(ends.headset));
    // Id 31 is now pending too. This build must return without running its listener and without
    // waiting for the thread that is still inside the first one.
    auto second = std::async(std::launch::async, [&] { return Build(ends.pc); });
    if (second.wait_for(k_deadline) != std::future_status::ready) {
        // Both threads have to be let go before the test fails: busy must be joined before it is
        // destroyed, and the future from std::async waits for its task when it goes out of scope.
        release.set_value();
        busy.join();
        FAIL() << "the second builder waited for the first one's listener";
    }
    // The listener for 31 has been left to the busy thread, which is still held.
    EXPECT_EQ(nHeard31, 0);
    EXPECT_FALSE(second.get().acks.empty()) << "its payload still acknowledges the value";

    // The thread that runs listeners runs the ones that came meanwhile before it leaves them.
    release.set_value();
    // After the join the busy thread has left its build, so the count below shows that it ran the
    // listener for 31 on its way out.
    busy.join();
    EXPECT_EQ(nHeard31, 1);
    (void)Build(ends.pc);
    // Another build must not announce the same arrival a second time.
    EXPECT_EQ(nHeard31, 1);
}

TEST(ClientSessionWatch, ANewHeadsetSessionReplaysStateValuesAndNotEvents) {
    support::CLogCapture log;
    Pair_t ends;
    TRLClientSessionWatch watch;
    // The frame loop asks many times a second: the missing id is logged once.
    EXPECT_EQ(watch.Check(ends.pc), TRLClientSessionWatch::Result_Missing);
    // The result is Missing again, but no second line may be logged.
    EXPECT_EQ(watch.Check(ends.pc), TRLClientSessionWatch::Result_Missing);
    const std::string sMissing = "ERROR: Null VTE_CLIENT_SESSION_ID!";
    EXPECT_NE(log.Text().find(sMissing), std::string::npos);
    // First and last occurrence at the same place means exactly one.
    EXPECT_EQ(log.Text().find(sMissing), log.Text().rfind(sMissing));

    const uint32_t unWord = 3;
    ASSERT_EQ(ends.pc.SetVariableEx(25, &unWord, 4, false), 0); // state
    ASSERT_EQ(ends.pc.SetVariable(42, &unWord, 4), 0);          // event
    uint64_t unSession = 0x1001;
    ASSERT_EQ(ends.headset.SetVariableEx(VTE_CLIENT_SESSION_ID, &unSession, 8, false), 0);
    ends.Settle();
    // The first id the watch sees counts as new, since there is no earlier one to match.
    EXPECT_EQ(watch.Check(ends.pc), TRLClientSessionWatch::Result_New);
    ends.Settle(); // the first id invalidates too: the headset gets its state values again
    ends.Settle();
    EXPECT_EQ(watch.Check(ends.pc), TRLClientSessionWatch::Result_Same);

    // The headset restarts with a new session id.
    unSession = 0x2003;
    // A changed id is needed here: set without force, the same one would be refused as unchanged.
    ASSERT_EQ(ends.headset.SetVariableEx(VTE_CLIENT_SESSION_ID, &unSession, 8, false), 0);
    ends.Settle();
    // Check itself invalidates the transport when the id differs from the last one, so the build
    // below already holds the replay.
    EXPECT_EQ(watch.Check(ends.pc), TRLClientSessionWatch::Result_New);
    EXPECT_TRUE(log.Contains("New Session detected; Invalidating."));
    std::vector<ValueTransportID> replayed;
    for (const Chunk_t& chunk : Build(ends.pc).chunks)
        replayed.push_back(chunk.unId);
    // Both values had been acknowledged, but only the state value comes back; replaying 42 would
    // make an old event happen again.
    EXPECT_THAT(replayed, testing::ElementsAre(25));
    EXPECT_TRUE(log.Contains("All VTEs Invalidated."));
}
