// The headset audio client against a service of the test's own that answers each request with a
// reply of the test's choosing.

#include "statuspanel/audio/htcaudiocontroller.h"

#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace support;

/// A fresh client for each test; the process-wide one is the status app's.
class CTestClient : public CHTCAudioController {};

/// Answers each connection's request with the next reply, or closes it when that is empty.
class CScriptedService {
public:
    explicit CScriptedService(std::vector<std::string> replies)
        : m_listener(*os::CPacketListener::Listen(CHTCAudioController::k_pchSocketName)),
          m_cancel(*os::CWaitCancel::Create()), m_replies(std::move(replies)),
          m_thread([this] { Serve(); }) {}
    // Cancel wakes a thread that still waits for a connection, so a test that used fewer replies
    // does not sit out the whole wait. The join comes before the members that the thread uses are
    // destroyed.
    ~CScriptedService() {
        m_cancel.Cancel();
        m_thread.join();
    }

    // Waits until the replies are used up or a wait has failed, so the list can be read without a
    // lock. The idle thread put in its place gives the destructor something to join.
    std::vector<std::string> Requests() {
        m_thread.join();
        m_thread = std::thread([] {});
        return m_requests;
    }

private:
    void Serve() {
        // Takes one connection for each reply and reads one request from it. The connection closes
        // at the end of the round, which is all that a client sees when the reply is empty.
        for (const std::string& sReply : m_replies) {
            auto connection = m_listener.Accept(k_patience, &m_cancel);
            if (!connection)
                return;
            char request[256];
            const auto received =
                connection->Receive(std::as_writable_bytes(std::span(request)), k_patience);
            if (!received)
                return;
            m_requests.emplace_back(request, received->unSize);
            if (!sReply.empty())
                static_cast<void>(connection->Send(std::as_bytes(std::span(sReply)), k_patience));
        }
    }

    os::CPacketListener m_listener;
    os::CWaitCancel m_cancel;
    std::vector<std::string> m_replies;
    std::vector<std::string> m_requests;
    // Declared last, so that the listener and the lists exist before Serve starts, and a client
    // can connect as soon as the constructor returns.
    std::thread m_thread;
};

struct StatusCase_t {
    const char* pchReply;
    unsigned unResult;
    bool bEnabled;
};

TEST(HeadsetAudioClient, ReadsTheStatusAndResultOfEachReply) {
    const std::string sLong(CHTCAudioController::k_unReplyBufferSize, 'x');
    // A result other than 0 is passed on as it is, and the status is then not reported. 17 stands
    // for a reply without a usable result or status, 16 for no reply at all. Of two results the
    // last one counts, and a value ends at a second equals sign, so "0=1" is read as 0.
    const StatusCase_t cases[] = {
        {"Result=0;Status=Enable;", 0, true},
        {"Result=0;Status=Disable;", 0, false},
        {";;Status=Enable;;Result=0", 0, true},
        {"Result=0;Status=Maybe;", 17, false},
        {"Result=0;", 17, false},
        {"Result=3;Status=Enable;", 3, false},
        {"Status=Enable;", 17, false},
        {"Result;Status=Enable;", 17, false},
        {"Result=;Status=Enable;", 17, false},
        {"Result=abc;Status=Enable;", 17, false},
        {"Result=0=1;Status=Enable;", 0, true},
        {"Result=1;Result=0;Status=Enable;", 0, true},
        {"", 16, false},
    };
    CPrivateFolders folders;
    for (const StatusCase_t& c : cases) {
        SCOPED_TRACE(c.pchReply);
        // Each round has a service of its own on the same socket name, gone again before the next
        // one listens.
        CScriptedService service({c.pchReply});
        CTestClient client;
        bool bEnabled = false;
        EXPECT_EQ(client.GetPlaybackVolumeGainStatus(&bEnabled), c.unResult);
        EXPECT_EQ(bEnabled, c.bEnabled);
        EXPECT_EQ(service.Requests(), std::vector<std::string>{"CMD=GetPlaybackVolumeGainStatus;"});
    }

    // A reply of exactly the buffer's size is already too long.
    CScriptedService tooLong({sLong});
    bool bEnabled = false;
    EXPECT_EQ(CTestClient().GetPlaybackVolumeGainStatus(&bEnabled), 16u)
        << "a reply that does not fit is not read";
}

TEST(HeadsetAudioClient, SendsEachRequestOnAConnectionOfItsOwn) {
    CPrivateFolders folders;
    // Serve reads only one request per connection, so four recorded requests prove four
    // connections.
    CScriptedService service({"Result=0;", "Result=0;", "Result=5;", "Result=0;"});
    CTestClient client;
    EXPECT_EQ(client.Initialize(), 0u);
    EXPECT_EQ(client.SetPlaybackVolumeGainStatus(true), 0u);
    // The service's own refusal comes through unchanged and does not keep Destroy from being sent
    // afterwards.
    EXPECT_EQ(client.SetPlaybackVolumeGainStatus(false), 5u);
    EXPECT_EQ(client.Destroy(), 0u);
    EXPECT_EQ(service.Requests(),
              (std::vector<std::string>{
                  "CMD=Initize;", "CMD=SetPlaybackVolumeGainStatus;Status=Enable;",
                  "CMD=SetPlaybackVolumeGainStatus;Status=Disable;", "CMD=Destroy;"}));
}

TEST(HeadsetAudioClient, WithoutTheServiceEveryRequestFailsToConnect) {
    CPrivateFolders folders;
    // Nobody listens on the socket name in these folders, so each call ends with 2, also Destroy
    // without a session.
    CTestClient client;
    bool bEnabled = false;
    EXPECT_EQ(client.Initialize(), 2u);
    EXPECT_EQ(client.GetPlaybackVolumeGainStatus(&bEnabled), 2u);
    EXPECT_EQ(client.Destroy(), 2u);
}

TEST(HeadsetAudioClient, CancelEndsARequestThatTheServiceNeverAnswers) {
    CPrivateFolders folders;
    auto listener = os::CPacketListener::Listen(CHTCAudioController::k_pchSocketName);
    ASSERT_TRUE(listener);
    CTestClient client;
    // Starts with a value that is not expected from the client, so a result that was never stored
    // shows.
    std::atomic<unsigned> unResult = ~0u;
    std::thread requester([&] { unResult = client.Initialize(); });
    auto connection = listener->Accept(k_patience);
    ASSERT_TRUE(connection);
    char sent[64];
    // Cancelling only after the request has arrived makes sure that the wait for the reply is what
    // gets cut off; that gives 16, whereas a failed connection gives 2.
    ASSERT_TRUE(connection->Receive(std::as_writable_bytes(std::span(sent)), k_patience))
        << "the request reached the service";
    client.Cancel();
    requester.join();
    EXPECT_EQ(unResult, 16u);
    // The listener is still there, so the 2 comes from the earlier Cancel, which holds for later
    // requests too.
    EXPECT_EQ(client.Destroy(), 2u) << "once cancelled, nothing more goes out";
}

TEST(HeadsetAudioReply, SplitsFieldsAndSkipsThoseWithoutValue) {
    // The later a replaces the first, b keeps the text up to its second equals sign, and c without
    // a sign and d without a value are dropped.
    EXPECT_EQ(ParseHeadsetAudioReply("a=1;;b=2=3;c;d=;a=4;"),
              (HeadsetAudioReply{{"a", "4"}, {"b", "2"}}));
    EXPECT_EQ(FormatKeyValue("CMD", "Destroy"), "CMD=Destroy;");
}

} // namespace
