// The control connection's mended faults: who is admitted, what a closing client still delivers,
// and a client that never reads.

#include "controlrig.h"

#include "tethra/driver_tethra/link/trldatalinkudp.h"
#include "tethra/driver_tethra/link/trlkeytext.h"
#include "tethra/driver_tethra/session/cwinsockimpl.h"

#include "vrcommon/mailbox/vrmailbox.h"

using namespace controltest;

namespace {

// The least a link needs from its owner: which side it is on. Records that arrive are ignored,
// since only the peer's address matters here.
class NoOwner final : public ITRLLinkOwner {
public:
    explicit NoOwner(bool bServer) : m_bServer(bServer) {}
    bool IsServerSide() const override { return m_bServer; }
    void OnMessage(const TRLRecord_t&, TRLDataLink&) override {}

private:
    bool m_bServer;
};

// The link's last sender is known only while its datagram is walked; the listener must ask for
// the peer that the link accepted.
TEST_F(ControlRig, TheAcceptedHeadsetIsAdmittedBetweenDatagramsAndAStrangerIsNot) {
    // Both links are given this one key, each before its Init.
    const auto key = TRLKeyText::Generate(TRLTransportMode_Open);
    NoOwner pcOwner(true), headsetOwner(false);
    TRLDataLinkUDP pc(pcOwner, true, "", "", TRLTransportMode_Open);
    ASSERT_EQ(pc.InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Open), 0);
    ASSERT_EQ(pc.Init(), 0);
    // The PC's link is initialised first because the headset's link needs the port it got.
    TRLDataLinkUDP headset(headsetOwner, false, "127.0.0.1", "", TRLTransportMode_Open,
                           pc.GetPort());
    ASSERT_EQ(headset.InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Open), 0);
    ASSERT_EQ(headset.Init(), 0);
    TRLRecord_t hello;
    hello.header = {TRLRecordClass_Session, 1, 0, 0, 0};
    // The hello is sent again on every pass, since a single datagram may be lost or arrive before
    // the other side is ready.
    ASSERT_TRUE(support::WaitFor([&] {
        headset.SendRecord(hello, true);
        return pc.HasPeer();
    }));
    // Once the last of the hellos has been walked, no datagram is.
    ASSERT_TRUE(support::WaitFor([&] { return pc.GetPeerAddressIPv4() == 0u; }));

    // The listener is built from the link itself and not through Listen, so that its own way of
    // asking for the peer is what gets tested.
    m_pListener = std::make_unique<CControlConnectionListener>(pc, 0);
    ASSERT_TRUE(m_pListener->Start());
    auto stranger = Connect("127.0.0.2");
    ASSERT_TRUE(stranger);
    ASSERT_TRUE(PollUntil({&*stranger}, [&] { return stranger->IsClosed(); }));
    auto client = Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(PollUntil({&*client}, [&] { return MailboxNames().size() == 1; }));
    EXPECT_FALSE(client->IsClosed());
    pc.Shutdown();
    headset.Shutdown();
}

TEST_F(ControlRig, AMessageSentRightBeforeTheClientClosesIsStillDelivered) {
    ListenForPeer("127.0.0.1");
    CVRMailbox desk;
    ASSERT_EQ(desk.Register("desk"), vr::VRMailboxError_None);
    auto client = Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(PollUntil({&*client}, [&] { return MailboxNames().size() == 1; }));

    Json::Value payload;
    payload["last"] = true;
    ASSERT_TRUE(client->SendFrame(ControlConnectMessage_Mailbox, MailboxFrame("desk", payload)));
    // No poll runs between the send and the close, so the listener can find the bytes and the end
    // of the stream together. It has to handle what it read before it drops the connection.
    client->Close();
    // The list is empty because the client is already closed; only the listener has to move.
    ASSERT_TRUE(PollUntil({}, [&] { return MailboxNames().empty(); }));
    Json::Value delivered;
    // Nothing polls any more and the connection is gone, so the message must have been handed over
    // before that.
    ASSERT_TRUE(support::WaitFor(
        [&] { return desk.GetNextMessage(delivered) == vr::VRMailboxError_None; }));
    EXPECT_EQ(Json_ToCompactString(delivered), R"({"last":true})");
}

TEST_F(ControlRig, AClientThatNeverReadsIsDroppedOnceItsUnsentBytesPassTheBound) {
    ListenForPeer("127.0.0.1");
    auto reader = Connect();
    auto sleeper = Connect();
    ASSERT_TRUE(reader && sleeper);
    // The sleeper is in no list given to PollUntil, here or later, so nothing ever reads its
    // socket.
    ASSERT_TRUE(PollUntil({&*reader}, [&] { return MailboxNames().size() == 2; }));
    // Connections are listed in the order they were accepted, and the reader connected first, so
    // the second name is the sleeper's.
    const std::string sSleeper = MailboxNames()[1];

    CVRMailbox desk;
    ASSERT_EQ(desk.Register("desk"), vr::VRMailboxError_None);
    Json::Value message;
    message["type"] = "send_to_remote";
    message["dest"] = "panel";
    // Large enough to fill the buffers quickly, yet below the 65534 bytes that one frame can
    // carry; a longer message would be refused and never queued.
    message["payload"]["text"] = std::string(60'000, 'x');
    // Kernel buffers take a few megabytes first; the bound takes the rest.
    int nSent = 0;
    ASSERT_TRUE(support::WaitFor([&] {
        // One message per pass at most, and 2000 in all, about 120 MB of text. Without a bound in
        // the listener the wait would then time out instead of using up memory.
        if (nSent < 2000 && desk.SendJsonMessage(sSleeper, message) == vr::VRMailboxError_None)
            ++nSent;
        m_pListener->Poll();
        reader->ReadSome(0ms);
        // The reader's frames are thrown away; it only has to keep reading to show that the other
        // client's backlog does not touch it.
        reader->TakeFrames();
        return MailboxNames().size() == 1;
    }));
    // The sleeper must not be dropped too early. Counting only the text gives less than was really
    // queued, so passing the bound with it alone is the stricter check.
    EXPECT_GT(static_cast<size_t>(nSent) * 60'000, CWinsockImpl::k_unMaxPendingBytes);
    EXPECT_NE(MailboxNames()[0], sSleeper);
    EXPECT_FALSE(reader->IsClosed());
}

} // namespace
