// The control connection between the headset's client and the PC's mailboxes, over loopback.

#include "controlrig.h"
#include "support/logcapture.h"

#include "vrcommon/mailbox/vrmailbox.h"

#include <gmock/gmock.h>

using namespace controltest;
using testing::ElementsAre;

namespace {

// One connection carries the whole test, so the steps depend on their order: the greeting ping,
// then a message inwards, then two replies outwards. The listener moves only while PollUntil runs.
TEST_F(ControlRig, TheHeadsetIsPingedHasEachChunkAcknowledgedAndReachesMailboxesBothWays) {
    ListenForPeer("127.0.0.1");
    auto client = Connect();
    ASSERT_TRUE(client);
    // The client can be connected before the listener has taken it in; its mailbox appears only
    // after a poll, and the name read next needs exactly one.
    ASSERT_TRUE(PollUntil({&*client}, [&] { return MailboxNames().size() == 1; }));
    const std::string sMailbox = MailboxNames()[0];
    EXPECT_THAT(sMailbox, testing::MatchesRegex("tethra_client/127\\.0\\.0\\.1:[0-9]+"));

    // The ping comes first, before anything was asked.
    std::vector<Json::Value> received;
    ASSERT_TRUE(PollUntil({&*client}, [&] {
        // Messages takes the frames out of the client, and this condition runs many times, so what
        // each pass finds has to be added to the list.
        for (auto& message : Messages(*client))
            received.push_back(message);
        return !received.empty();
    }));
    // JsonCpp keeps object members sorted by name, so comparing the text does not depend on the
    // order in which the members were set.
    EXPECT_EQ(Json_ToCompactString(received[0]),
              R"({"dest":"tethra_device","payload":{"type":"ping"},"type":"send_to_remote"})");

    // One message in three pieces that the PC reads apart: three Acks, one delivery.
    CVRMailbox desk;
    ASSERT_EQ(desk.Register("desk"), vr::VRMailboxError_None);
    Json::Value payload;
    payload["type"] = "hello";
    payload["n"] = 7;
    std::string sFrame;
    // Both temporaries live until the end of the full expression, so the pointer stays valid
    // throughout the call. They hold equal text, so the size of the second fits the data of the
    // first.
    EncodeControlFrame(ControlConnectMessage_Mailbox, MailboxFrame("desk", payload).data(),
                       MailboxFrame("desk", payload).size(), [&](const void* pData, size_t unSize) {
                           sFrame.assign(static_cast<const char*>(pData), unSize);
                       });
    const int nAcksBefore = client->AcksSeen();
    // The cuts fall inside the three-byte head and inside the payload: first the two length bytes
    // alone, then the type byte with the six characters {"dest, then the rest.
    const size_t rgCuts[] = {0, 2, 9, sFrame.size()};
    for (size_t unPiece = 0; unPiece < 3; ++unPiece) {
        ASSERT_TRUE(client->SendBytes(sFrame.data() + rgCuts[unPiece],
                                      rgCuts[unPiece + 1] - rgCuts[unPiece]));
        // Waiting for this piece's Ack before sending the next keeps TCP from joining two pieces
        // into one read, which would give fewer Acks.
        const int nWanted = client->AcksSeen() + 1;
        ASSERT_TRUE(PollUntil({&*client}, [&] {
            Messages(*client);
            return client->AcksSeen() >= nWanted;
        }));
    }
    // An Ack answers a chunk that was read, not a whole message: the first two pieces complete no
    // frame and still count.
    EXPECT_EQ(client->AcksSeen() - nAcksBefore, 3);
    Json::Value delivered;
    // This wait does not poll the listener, so the message must already have been passed on by the
    // polls that brought the last Ack.
    ASSERT_TRUE(support::WaitFor(
        [&] { return desk.GetNextMessage(delivered) == vr::VRMailboxError_None; }));
    EXPECT_EQ(Json_ToCompactString(delivered), R"({"n":7,"type":"hello"})");

    // A local process answers through the connection's mailbox; a ping gets a pong.
    Json::Value toRemote;
    toRemote["type"] = "send_to_remote";
    toRemote["dest"] = "panel";
    toRemote["payload"]["shown"] = true;
    // A member the connection has no use for must reach the headset unchanged, along with the dest
    // that the sender chose.
    toRemote["extra"] = "kept";
    ASSERT_EQ(desk.SendJsonMessage(sMailbox, toRemote), vr::VRMailboxError_None);
    Json::Value ping;
    ping["type"] = "ping";
    // The number is there to be found again in the pong, which ties the answer to this ping.
    ping["sequence"] = 41;
    ASSERT_EQ(desk.SendJsonMessage(sMailbox, ping), vr::VRMailboxError_None);
    // The greeting ping is still in the list; without this the indices below would be off by one.
    received.clear();
    ASSERT_TRUE(PollUntil({&*client}, [&] {
        for (auto& message : Messages(*client))
            received.push_back(message);
        return received.size() >= 2;
    }));
    EXPECT_EQ(
        Json_ToCompactString(received[0]),
        R"({"dest":"panel","extra":"kept","payload":{"shown":true},"type":"send_to_remote"})");
    // The pong comes back by the same route as any message for the headset, wrapped in a
    // send_to_remote. Second place shows that the order of sending was kept.
    EXPECT_EQ(Json_ToCompactString(received[1]),
              R"({"dest":"tethra_device","payload":{"sequence":41,"type":"pong"},)"
              R"("type":"send_to_remote"})");
}

TEST_F(ControlRig, OnlyThePeersAddressGetsAMailbox) {
    // The listener's source reads this variable at every call, so the test can change the accepted
    // peer while the listener runs. Zero means that there is none.
    std::atomic<uint32_t> unPeer = 0;
    Listen([&] { return unPeer.load(); });
    // No peer yet: refused.
    auto early = Connect();
    // Connecting succeeds even for a client that will be refused, since the kernel completes the
    // handshake by itself. The refusal shows only as a close, after a poll.
    ASSERT_TRUE(early);
    ASSERT_TRUE(PollUntil({&*early}, [&] { return early->IsClosed(); }));

    // HostAddress gives host byte order, so this is 0x7F000001, the form in which the listener
    // compares peers.
    unPeer = HostAddress("127.0.0.1");
    auto stranger = Connect("127.0.0.2");
    ASSERT_TRUE(stranger);
    ASSERT_TRUE(PollUntil({&*stranger}, [&] { return stranger->IsClosed(); }));
    EXPECT_TRUE(MailboxNames().empty());
    EXPECT_TRUE(Messages(*stranger).empty()); // not even the ping

    // Two clients of the headset's own host get a mailbox each: the port is part of the name.
    auto first = Connect();
    auto second = Connect();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(PollUntil({&*first, &*second}, [&] { return MailboxNames().size() == 2; }));
    EXPECT_NE(MailboxNames()[0], MailboxNames()[1]);
}

TEST_F(ControlRig, BadMessagesAreDroppedButAZeroLengthFrameClosesOnlyItsConnection) {
    ListenForPeer("127.0.0.1");
    auto bad = Connect();
    auto good = Connect();
    ASSERT_TRUE(bad && good);
    ASSERT_TRUE(PollUntil({&*bad, &*good}, [&] { return MailboxNames().size() == 2; }));
    CVRMailbox desk;
    ASSERT_EQ(desk.Register("desk"), vr::VRMailboxError_None);

    // The capture must exist before the first bad frame is sent, or its line would be missed.
    const support::CLogCapture log;
    Json::Value object(Json::objectValue);
    // Each text fails at a different check. The empty one still makes a legal frame, of length 1
    // for its type byte, so it is a parse error and not the zero length that closes a connection.
    const struct {
        std::string sText;
        const char* pchLine;
    } k_dropped[] = {
        {"{not json", "Unable to parse control connection message {not json"},
        {R"({"dest":5,"payload":{}})", "Invalid dest on control message"},
        {R"({"dest":"desk","payload":[1]})", "Invalid payload on message to desk"},
        {"", "Unable to parse control connection message :"},
    };
    for (const auto& dropped : k_dropped)
        ASSERT_TRUE(bad->SendFrame(ControlConnectMessage_Mailbox, dropped.sText));
    // The frame is whole and only its type is unknown, so it is skipped alone and the frames
    // behind it are still read.
    ASSERT_TRUE(bad->SendFrame(static_cast<EControlConnectMessageType>(90), "odd"));
    // Frames of one connection are handled in order, so once this one arrives all the bad ones
    // have been dealt with and the log counts are final. An empty object is a valid payload.
    ASSERT_TRUE(bad->SendFrame(ControlConnectMessage_Mailbox, MailboxFrame("desk", object)));
    Json::Value delivered;
    ASSERT_TRUE(PollUntil({&*bad, &*good}, [&] {
        return desk.GetNextMessage(delivered) == vr::VRMailboxError_None;
    }));
    EXPECT_EQ(Json_ToCompactString(delivered), "{}");
    EXPECT_EQ(MailboxNames().size(), 2u);
    // Each dropped message has said why once, before the good one behind it came through.
    for (const auto& dropped : k_dropped)
        EXPECT_EQ(log.Count(dropped.pchLine), 1u) << dropped.pchLine << "\n" << log.Text();
    EXPECT_EQ(log.Count("Unknown control connection message type 90"), 1u);

    // A length needs a byte behind it to be read at all.
    const std::byte zero[] = {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{1},
                              std::byte{0x41}};
    ASSERT_TRUE(bad->SendBytes(zero, sizeof(zero)));
    ASSERT_TRUE(PollUntil({&*bad, &*good}, [&] { return bad->IsClosed(); }));
    // The closed connection has left the listener's list together with its mailbox, while the
    // other stays and still delivers below.
    EXPECT_EQ(MailboxNames().size(), 1u);
    ASSERT_TRUE(good->SendFrame(ControlConnectMessage_Mailbox, MailboxFrame("desk", object)));
    ASSERT_TRUE(PollUntil(
        {&*good}, [&] { return desk.GetNextMessage(delivered) == vr::VRMailboxError_None; }));
    EXPECT_FALSE(good->IsClosed());
}

} // namespace
