/*
 * Runs the pipes, the shared namespace and exported blocks against a server in a child process, so
 * that both ends are separate processes, as in use. The child registers its handlers, says
 * "ready", and from then on reports what it sees as lines of text, which the tests read in order
 * to learn what happened at the far end. A client joins the namespace first and connects second,
 * because the server's process id is part of the pipe's real name. Some tests go round the client
 * code and write raw bytes to the socket, and one plays the namespace server itself.
 */
#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "os/runfolder.h"
#include "os/socket.h"
#include "support/ipc/pipeserver.h"
#include "support/privatesystem.h"
#include "vrcore/ipc/pipehandshake.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <future>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace support;

namespace {

constexpr uint32_t k_unPatienceMs = 30'000;

struct Counter_t {
    // The mutex name is also used by itself: a test opens "CounterMutex" by name to check that an
    // exported handle leads to the same mutex.
    static constexpr SharedBlockInfo_t k_info{"Counter", "CounterMutex"};
    uint32_t unValue;
};

/// One handler of each form.
struct Service_t {
    /// Echoes the text, unless it is an order.
    bool OnDebugRequest(PipeClient_t&, const CVRMsg_DriverDebugRequest& request,
                        CVRMsg_DriverDebugResponse& response) const {
        // Blocks the handler until the test writes a line, so the test decides when the response
        // leaves. Until then the connection answers nothing else.
        if (request.request() == "wait") {
            TellParent("waiting");
            HearParent();
        }
        response.set_response(request.request());
        // False from a handler ends the connection, and the client gets no response, although the
        // text was set above.
        return request.request() != "refuse";
    }

    // Fields that the message lacks print as their defaults, so an empty message is reported as
    // "got 0 ''".
    bool OnOneWay(IConnectionContext&, const CVRMsg_DriverDebugRequest& request) {
        TellParent("got " + std::to_string(request.device_index()) + " '" + request.request() +
                   "'");
        return true;
    }

    bool OnServiceConnect(CIPCPipe& pipe, PipeClient_t&, const CVRMsg_ServiceConnect&,
                          CVRMsg_ServiceConnectResponse& response) {
        // The caller's own process id goes into the block, so the caller can tell by reading it
        // that the handles lead to this block.
        counter.Lock()->unValue = pipe.GetPeerProcessId();
        const SharedStateHandles_t handles = counter.ExportHandles(pipe).value();
        response.set_event_state_handle(handles.ulMemory);
        response.set_event_mutex_handle(handles.ulMutex);
        return true;
    }

    CSharedBlock<Counter_t> counter;
};

// The namespace comes before the block, whose names depend on it, and "ready" comes after the
// server exists, so a parent that has read it finds the pipe there.
CHILD_PROCESS(Server) {
    Service_t service;
    if (!InitSharedResourceNamespace() || !service.counter.Init())
        return 1;
    const CPipeServer server(
        k_pchServerPipeName,
        [&](CConnectionThread& connection) {
            connection.RegisterHandler<VRMsg_DriverDebugRequest>(service,
                                                                 &Service_t::OnDebugRequest);
            connection.RegisterHandler<VRMsg_DriverDebugRequestAsync>(service,
                                                                      &Service_t::OnOneWay);
            connection.RegisterHandler<VRMsg_ServiceConnect>(service, &Service_t::OnServiceConnect);
            connection.RegisterHandler<VRMsg_AbortApplicationTransition>([&](auto&, auto&) {
                // The second call must change nothing: the end of the connection is still to be
                // reported once.
                connection.ForceDisconnect();
                connection.ForceDisconnect();
                return true;
            });
        },
        [](const PipeClient_t& client) { TellParent(client.bCorrupted ? "corrupted" : "closed"); });
    TellParent("ready");
    // Keeps the service and the server in scope while requests are handled. The tests are over
    // long before this ends.
    os::SleepFor(10min);
    return 0;
}

// Nothing comes back when the request fails for whatever reason: a time limit, a refusal or a lost
// connection all look the same here.
std::optional<std::string> Echo(CIPCPipe& pipe, const std::string& sText,
                                uint32_t unTimeoutMs = k_unPatienceMs) {
    CVRMsg_DriverDebugRequest request;
    request.set_request(sText);
    const auto response = SendRequest<VRMsg_DriverDebugRequest>(pipe, request, unTimeoutMs);
    return response ? std::optional(response->response()) : std::nullopt;
}

// Gives the words' bytes in the machine's own order, four for each: Words({1, 0}) is eight bytes
// long. The string holds a copy, so the list may go.
std::string Words(std::initializer_list<uint32_t> words) {
    return {reinterpret_cast<const char*>(words.begin()), words.size() * sizeof(uint32_t)};
}

// Skips the client's handshake and framing, so the bytes can be wrong in whatever way a test
// needs. The connection stays open as long as the returned socket lives.
os::CLocalSocket ConnectRaw(const std::string& sPipeName, const std::string& sBytes) {
    auto socket = os::CLocalSocket::Connect(sPipeName, k_patience);
    EXPECT_TRUE(socket->Send(std::as_bytes(std::span(sBytes)), k_patience));
    return *std::move(socket);
}

/// Connects to the pipe as the user "nobody", keeping the root's right to pass the private run
/// folder, and tells whether the server "answered" its greeting or "refused" it.
CHILD_PROCESS(ConnectAsStranger) {
    sockaddr_un address{.sun_family = AF_UNIX};
    const std::string sPath =
        *os::GetRunFolder() + "/" + os::RunFileName(arguments.at(0), ".socket");
    // The path must leave room for a closing zero. The secure bits must be set before the user
    // changes, or the kernel would drop the root's capabilities with the user id, and the private
    // folder could not be passed.
    if (sPath.size() >= sizeof(address.sun_path) ||
        prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP | SECBIT_NO_SETUID_FIXUP_LOCKED) != 0 ||
        setresuid(65534, 65534, 65534) != 0) {
        TellParent("unable");
        return 0;
    }
    // Copies no closing zero; the address was zeroed when it was made, which supplies one.
    sPath.copy(address.sun_path, sPath.size());
    const os::CFileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        TellParent("unable");
        return 0;
    }
    const uint32_t unHandshake = uint32_t(EPipeHandshakeType::Ordinary);
    uint32_t unServerProcessId;
    // A server that refuses may close before the greeting is sent, and without MSG_NOSIGNAL that
    // would kill this process instead of failing the send. A closed connection makes recv return 0
    // or less.
    const bool bAnswered =
        send(socket.Get(), &unHandshake, sizeof(unHandshake), MSG_NOSIGNAL) ==
            sizeof(unHandshake) &&
        recv(socket.Get(), &unServerProcessId, sizeof(unServerProcessId), MSG_WAITALL) > 0;
    TellParent(bAnswered ? "answered" : "refused");
    return 0;
}

class Pipe : public PrivateSystem {
protected:
    void SetUp() override {
        ASSERT_EQ(m_server.ReadLine(), "ready");
        ASSERT_TRUE(WaitFor(InitSharedResourceNamespaceClient));
        ASSERT_TRUE(m_pipe.Connect(k_pchServerPipeName));
    }

    // The name ends in the server's process id: for process 4711 it is "VR_ServerPipe_4711".
    std::string GetServerPipeName() const {
        return "VR_ServerPipe_" + std::to_string(m_server.Id());
    }

    CChildProcess m_server = StartChild("Server");
    CIPCPipe m_pipe;
};

TEST_F(Pipe, PayloadsOfAnySizeComeBackWhole) {
    EXPECT_EQ(m_pipe.GetPipeName(), GetServerPipeName());
    EXPECT_EQ(m_pipe.GetPeerProcessId(), m_server.Id());
    // A text of 8177 bytes takes 3 more for its field's tag and length and 12 for the header, 8192
    // in all; 8178 goes one byte past that. The 3 after the megabyte shows that nothing of a large
    // message is left over.
    for (const size_t unSize : {0, 1, 5000, 8177, 8178, 1 << 20, 3}) {
        std::string sText(unSize, 0);
        for (size_t i = 0; i < unSize; ++i)
            sText[i] = static_cast<char>(i % 251);
        EXPECT_TRUE(Echo(m_pipe, sText) == sText) << unSize;
    }

    // One byte too many is turned down by the sender, and the pipe must remain usable afterwards.
    const std::vector<std::byte> tooLarge(CIPCPipe::k_unMaxPayloadLength + 1);
    EXPECT_FALSE(m_pipe.SendMessage(VRMsg_DriverDebugRequest, 1, tooLarge));
    EXPECT_EQ(Echo(m_pipe, "still there"), "still there");
}

TEST_F(Pipe, ThreadsThatShareAPipeGetTheirOwnResponses) {
    std::vector<std::jthread> threads;
    for (int nThread = 0; nThread < 4; ++nThread) {
        threads.emplace_back([this, nThread] {
            for (int n = 0; n < 200; ++n) {
                // Each thread has its own range, 1000 apart for 200 texts: thread 2 sends 2000 to
                // 2199. A response given to the wrong thread therefore never matches.
                const std::string sText = std::to_string(nThread * 1000 + n);
                ASSERT_EQ(Echo(m_pipe, sText), sText);
            }
        });
    }
}

TEST_F(Pipe, ABadPeerLosesOnlyItsOwnConnection) {
    const std::string sServer = GetServerPipeName();
    // The first word is the handshake, followed by a header of type, sequence and payload length.
    // "Half a payload" announces 8 bytes and sends 4.
    const struct {
        const char* pchFault;
        std::string sPipe;
        std::string sBytes;
    } cases[] = {
        {"bad handshake type", sServer, Words({2})},
        {"no handshake", sServer, ""},
        {"half a handshake", sServer, "\1"},
        {"half a header", sServer, Words({1, VRMsg_DriverDebugRequest})},
        {"half a payload", sServer, Words({1, VRMsg_DriverDebugRequest, 1, 8, 0})},
        {"huge payload", sServer, Words({1, VRMsg_DriverDebugRequest, 1, UINT32_MAX})},
        {"type zero", sServer, Words({1, 0, 1, 0})},
        {"unknown type", sServer, Words({1, 9999, 1, 0})},
        {"bad namespace handshake", k_pchNamespacePipeName, Words({2})},
        {"no namespace handshake", k_pchNamespacePipeName, ""},
        {"no namespace request", k_pchNamespacePipeName, Words({1})},
        {"wrong namespace request", k_pchNamespacePipeName, Words({1, VRMsg_Connect, 1, 0})},
    };
    // The peers are kept open, so it is the server that must end these connections, even those
    // that just stay silent.
    std::vector<os::CLocalSocket> peers;
    for (const auto& test : cases)
        peers.push_back(ConnectRaw(test.sPipe, test.sBytes));
    ConnectRaw(sServer, ""); // Gone before it is accepted.

    const auto ExpectNewcomerIsServed = [] {
        CIPCPipe newcomer;
        EXPECT_TRUE(WaitFor(InitSharedResourceNamespaceClient));
        EXPECT_TRUE(newcomer.Connect(k_pchServerPipeName));
        EXPECT_EQ(Echo(newcomer, "new"), "new");
    };
    // Served while the bad peers may still be pending, so none of them may hold up the accepting
    // of others.
    ExpectNewcomerIsServed();
    for (size_t i = 0; i < peers.size(); ++i)
        EXPECT_TRUE(WaitFor([&] { return peers[i].HasPeerClosed(); })) << cases[i].pchFault;
    ExpectNewcomerIsServed();
    EXPECT_EQ(Echo(m_pipe, "old"), "old");
    EXPECT_TRUE(m_server.WaitForLine("corrupted"));
}

TEST_F(Pipe, APeerOfAnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "Only the root can become another user";
    // Done in a child, as the change of user lasts for the rest of the process that makes it.
    auto stranger = StartChild("ConnectAsStranger", {GetServerPipeName()});
    const auto sOutcome = stranger.ReadLine();
    if (sOutcome == "unable")
        GTEST_SKIP() << "This system keeps the root from acting as another user";
    EXPECT_EQ(sOutcome, "refused");
    EXPECT_EQ(Echo(m_pipe, "still served"), "still served");
}

TEST_F(Pipe, MessagesAreFoundHoweverTheBytesArriveAndParsedAsFarAsTheyGo) {
    const auto Message = [](const std::string& sPayload) {
        return Words({VRMsg_DriverDebugRequestAsync, 1, uint32_t(sPayload.size())}) + sPayload;
    };
    // Field 1 is the number and field 2 the text. The third message claims 5 bytes of text but has
    // 2, so 8 is kept and the text is empty. The last breaks off within its number, after 'x' was
    // read.
    const std::string sStream = Message("\x08\x07\x12\x02hi") + Message("") +
                                Message("\x08\x08\x12\x05hi") + Message("\x12\x01x\x08\x80");
    // The stream goes out once in a single write with the handshake, then again byte by byte,
    // hence the two passes over the same four lines below.
    auto peer = ConnectRaw(GetServerPipeName(), Words({0}) + sStream);
    for (const char& ch : sStream) {
        ASSERT_TRUE(peer.Send(std::as_bytes(std::span(&ch, 1)), k_patience));
        std::this_thread::yield();
    }
    for (int nPass = 0; nPass < 2; ++nPass) {
        for (const char* pchLine : {"got 7 'hi'", "got 0 ''", "got 8 ''", "got 0 'x'"})
            ASSERT_EQ(m_server.ReadLine(), pchLine);
    }
}

TEST_F(Pipe, ALateResponseIsNotTakenForTheNextOne) {
    EXPECT_EQ(Echo(m_pipe, "wait", 1), std::nullopt);
    // Lets the handler send its late answer, which is then ahead of the answer to "next" in the
    // pipe and must be passed over.
    m_server.WriteLine("go on");
    EXPECT_EQ(Echo(m_pipe, "next"), "next");

    CVRMsg_DriverDebugResponse response;
    ASSERT_TRUE(m_pipe.SendSimpleMessage(VRMsg_DriverDebugRequest, 77));
    // The sequence number fits but the type does not, so the response is rejected, yet it must be
    // consumed for the next exchange to work.
    EXPECT_FALSE(WaitForPipeResponse(m_pipe, VRMsg_ConnectResponse, 77, response, k_unPatienceMs));
    EXPECT_EQ(Echo(m_pipe, "in step"), "in step");
}

TEST_F(Pipe, APeerThatLetsARequestTimeOutIsNotWaitedForAgainUntilItAnswers) {
    m_pipe.SetFailFastWhileUnanswered(true);
    EXPECT_EQ(Echo(m_pipe, "wait", 1), std::nullopt);
    ASSERT_EQ(m_server.ReadLine(), "waiting");

    // The peer still waits, so only a request that is not sent can end at once.
    auto unanswered =
        std::async(std::launch::async, Echo, std::ref(m_pipe), "next", k_unPatienceMs);
    // Ten seconds is well short of the request's own 30, so being ready by then cannot come from
    // its time limit.
    EXPECT_EQ(unanswered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(unanswered.get(), std::nullopt);

    m_server.WriteLine("go on");
    // Tried repeatedly, since requests go on failing at once until the late answer has arrived.
    EXPECT_TRUE(WaitFor([&] { return Echo(m_pipe, "again") == "again"; }));
}

TEST_F(Pipe, EachEndOfAConnectionIsReportedOnce) {
    const std::function<void()> endings[] = {
        [&] { EXPECT_EQ(Echo(m_pipe, "refuse"), std::nullopt); },
        [&] { EXPECT_TRUE(SendOneWay<VRMsg_AbortApplicationTransition>(m_pipe)); },
        [&] { m_pipe.Close(); },
    };
    for (const auto& End : endings) {
        End();
        EXPECT_EQ(m_server.ReadLine(), "closed");
        // The check comes first, as it is what notices that the peer has gone; the comma then
        // yields the state after it.
        EXPECT_TRUE(WaitFor([&] { return m_pipe.CheckBrokenPipe(), !m_pipe.IsConnected(); }));

        ASSERT_TRUE(m_pipe.Connect(k_pchServerPipeName));
        EXPECT_TRUE(SendOneWay<VRMsg_DriverDebugRequestAsync>(m_pipe));
        // A second "closed" for the old connection would be read here in place of this line, which
        // is how a double report would show.
        EXPECT_EQ(m_server.ReadLine(), "got 0 ''");
    }
}

TEST_F(Pipe, ADeadServerEndsAWaitWithoutLimitAndFreesItsNames) {
    auto reply = std::async(std::launch::async, Echo, std::ref(m_pipe), "wait", k_unWaitForever);
    ASSERT_EQ(m_server.ReadLine(), "waiting");
    // While the server lives its name is taken, so nobody else can create the pipe.
    EXPECT_FALSE(CIPCPipe().Create(k_pchServerPipeName));
    m_server.Kill();
    EXPECT_EQ(reply.get(), std::nullopt);
    EXPECT_FALSE(m_pipe.IsConnected());
    EXPECT_FALSE(InitSharedResourceNamespaceClient());

    auto successor = StartChild("Server");
    EXPECT_EQ(GetSharedResourceNamespaceSuffix(), "_" + std::to_string(successor.Id()));
}

TEST_F(Pipe, AnExportedBlockIsTheNamedOne) {
    for (int nTime = 0; nTime < 10; ++nTime) {
        const auto response = SendRequest<VRMsg_ServiceConnect>(m_pipe, {}, k_unPatienceMs);
        ASSERT_TRUE(response);
        const SharedStateHandles_t handles{response->event_state_handle(),
                                           response->event_mutex_handle()};
        CReadOnlySharedBlock<Counter_t> imported, again;
        ASSERT_TRUE(imported.InitFromHandles(m_pipe, handles));
        // Handles serve for one import: a second one with the same pair fails.
        EXPECT_FALSE(again.InitFromHandles(m_pipe, handles));
        EXPECT_EQ(imported.Lock()->unValue, os::GetCurrentProcessId());

        const auto pMutex = CreateNamespacedMutex("CounterMutex");
        const auto lock = imported.Lock();
        // Tried from another thread, since this one holds the lock. The temporary thread is joined
        // at the end of the statement, while the lock is still held.
        std::jthread([&] { EXPECT_FALSE(pMutex->Wait(0)); });
    }
}

using Namespace = PrivateSystem;

TEST_F(Namespace, OnlyAWellFormedReplyIsBelieved) {
    // Each of the first four replies has one thing wrong: the type, the sequence number, the size
    // (two characters instead of a four-byte word), or an id of zero.
    const struct {
        VRMsgType eType;
        uint32_t unSequenceError;
        std::string sPayload;
        bool bBelieved;
    } cases[] = {
        {VRMsg_ConnectResponse, 0, Words({42}), false},
        {VRMsg_GetNamespaceResponse, 1, Words({42}), false},
        {VRMsg_GetNamespaceResponse, 0, "42", false},
        {VRMsg_GetNamespaceResponse, 0, Words({0}), false},
        {VRMsg_GetNamespaceResponse, 0, Words({42}), true},
    };
    CIPCPipe listener;
    ASSERT_TRUE(listener.Create(k_pchNamespacePipeName, false));
    for (const auto& test : cases) {
        // The client waits for its reply, so it runs on another thread while this one plays the
        // server.
        auto believed = std::async(std::launch::async, InitSharedResourceNamespaceClient);
        std::unique_ptr<CIPCPipe> pClient;
        IPCMessageHeader_t header;
        ASSERT_TRUE(listener.WaitForConnection(k_unPatienceMs, pClient) && pClient);
        ASSERT_TRUE(pClient->GetNextMessage(header, k_unPatienceMs));
        pClient->SendMessage(test.eType, header.unSequence + test.unSequenceError,
                             std::as_bytes(std::span(test.sPayload)));
        EXPECT_EQ(believed.get(), test.bBelieved);
    }
    EXPECT_EQ(GetSharedResourceNamespaceSuffix(), "_42");
}

TEST_F(Namespace, WithoutAServerNoBlockOpensUntilTheClientStartsOver) {
    EXPECT_FALSE(InitSharedResourceNamespaceClient());
    CSharedBlock<Counter_t> block;
    EXPECT_FALSE(block.Init());
    EXPECT_FALSE(block.Lock());
    EXPECT_EQ(GetSharedResourceNamespaceSuffix(), "_0");

    auto server = StartChild("Server");
    ASSERT_EQ(server.ReadLine(), "ready");
    // A server's arrival does not undo the earlier failure by itself; the client has to ask for
    // the namespace again, after which the same block object can be opened.
    EXPECT_FALSE(IsSharedResourceNamespaceAvailable());
    EXPECT_TRUE(WaitFor(InitSharedResourceNamespaceClient));
    EXPECT_TRUE(block.Init());
}

} // namespace
