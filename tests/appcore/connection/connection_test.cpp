/*
 * Runs a CAppCore client against a pipe server in the same process and watches both ends of
 * connecting, losing the connection, reconnecting and forwarding the log. A test queues the errors
 * the server is to answer with, connects, and then reads the recorded connect requests, the count
 * of losses or the text that was forwarded. The fixture holds client, server and records together,
 * so setup and teardown follow a fixed order. The forwarded text is shared with the server's
 * handlers and is read under a mutex, while the connect requests are read once the client has its
 * answer.
 */
#include "appcore/connection/appcore.h"
#include "appcore/core/logforwarder.h"
#include "appcore/services/vrdebug.h"
#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "support/ipc/pipeserver.h"
#include "support/privatesystem.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <gmock/gmock.h>

#include <deque>
#include <thread>

using namespace vr;
using testing::HasSubstr;
using testing::Not;

namespace {

/// A server whose answers the test decides.
class ScriptedServer : public support::PrivateSystem, IAppCoreHandler {
protected:
    ScriptedServer() {
        // The namespace has to be set up before the server opens its pipe by name; the destructor
        // undoes the steps in reverse.
        InitSharedResourceNamespace();
        m_server.emplace(k_pchServerPipeName, [this](CConnectionThread& c) { Serve(c); });
    }
    ~ScriptedServer() override {
        // The client is closed while the server still exists, and the server is gone before the
        // members that its handlers use.
        m_connection.Cleanup();
        m_server.reset();
        ShutdownSharedResourceNamespace();
    }

    // Starts over, so that m_connects holds just the requests caused by this call and what follows
    // it. Each refusal answers one request, in order; once they have run out, requests are
    // accepted.
    EVRInitError Connect(EVRApplicationType eType, std::deque<EVRInitError> refusals = {}) {
        m_connection.Cleanup();
        m_connects.clear();
        m_refusals = std::move(refusals);
        return m_connection.Init({.sRuntimeRoot = TempPath(), .eType = eType}, this);
    }

    std::string ForwardedLog() {
        const std::scoped_lock lock(m_mutex);
        return m_sForwarded;
    }

    CAppCore m_connection;
    std::vector<CVRMsg_Connect> m_connects;
    std::deque<EVRInitError> m_refusals;
    int m_nLosses = 0;

private:
    void OnServerConnectionLost() override { ++m_nLosses; }

    void Serve(CConnectionThread& connection) {
        connection.RegisterHandler<VRMsg_Connect>([this](auto&, auto& request, auto& response) {
            m_connects.push_back(request);
            // Counts from 1 since the last Connect(), so the index a client holds tells which
            // request it was taken from.
            response.set_event_index(m_connects.size());
            if (!m_refusals.empty()) {
                response.set_error(m_refusals.front());
                m_refusals.pop_front();
            }
            return true;
        });
        connection.RegisterHandler<VRMsg_DriverDebugRequest>(
            [](auto&, auto& request, auto& response) {
                // Echoes the request, so a test knows the length of the answer beforehand.
                response.set_response(request.request());
                return true;
            });
        connection.RegisterHandler<VRMsg_ComputeDistortionBatched>(
            [](auto&, auto&, auto& response) {
                response.set_success(true);
                // Gives a single coordinate whatever count was asked for, which makes a request
                // for two a mismatch.
                response.add_coordinates()->set_u(7);
                return true;
            });
        connection.RegisterHandler<VRMsg_LogMessageToServer>([this](auto&, auto& request) {
            const std::scoped_lock lock(m_mutex);
            // The id in front tells lines meant for one subscriber from those sent under another
            // id.
            m_sForwarded += std::to_string(request.connection_id()) + ">" + request.message();
            return true;
        });
    }

    std::mutex m_mutex;
    std::string m_sForwarded;
    std::optional<support::CPipeServer> m_server;
};

TEST_F(ScriptedServer, OnlyARetryIsAskedAgain) {
    EXPECT_EQ(Connect(VRApplication_Scene, {VRInitError_Init_Retry}), VRInitError_None);
    // The first request is refused with the retry code and the second accepted, all within one
    // Init.
    EXPECT_EQ(m_connects.size(), 2u);

    EXPECT_EQ(Connect(VRApplication_Scene, {VRInitError_Driver_WirelessHmdNotConnected}),
              VRInitError_Driver_WirelessHmdNotConnected);
    // After a refusal of another kind Reconnect() fails without asking the server, so the count
    // stays at 1.
    EXPECT_FALSE(m_connection.Reconnect());
    EXPECT_EQ(m_connects.size(), 1u);

    EXPECT_EQ(Connect(VRApplication_Bootstrapper), VRInitError_Init_AlreadyRunning);
    // This application type gets its answer without a connect request reaching the server.
    EXPECT_TRUE(m_connects.empty());
}

TEST_F(ScriptedServer, TheAppKeyComesFromTheEnvironment) {
    // A key that is set wins over the store id. Without one, the id gets a prefix that depends on
    // the application type. The key of the last row is dropped, and the id does not take its
    // place.
    const struct {
        const char* pchKey;
        const char* pchStoreId;
        EVRApplicationType eType;
        const char* pchExpected;
    } cases[] = {
        {"", "", VRApplication_Scene, ""},
        {"my.game", "42", VRApplication_Scene, "my.game"},
        {"", "42", VRApplication_OpenXRInstance, "quarn.app.42"},
        {"", "42", VRApplication_Utility, "quarn.overlay.42"},
        {"tandril.component.trackhub", "42", VRApplication_Scene, ""},
    };
    for (const auto& [pchKey, pchStoreId, eType, pchExpected] : cases) {
        SetVariable("LUMETRA_APPKEY", pchKey);
        SetVariable("QuarnAppId", pchStoreId);
        ASSERT_EQ(Connect(eType), VRInitError_None);
        EXPECT_EQ(m_connects.at(0).app_key(), pchExpected);
    }
}

TEST_F(ScriptedServer, ALossIsReportedOnceAndTheNextRequestReconnectsAsTheCurrentType) {
    ASSERT_EQ(Connect(VRApplication_OpenXRInstance), VRInitError_None);
    m_connection.SetApplicationType(VRApplication_OpenXRScene);
    // Closes just the pipe, without Cleanup(), so that the client finds the loss when it next
    // sends something.
    m_connection.GetPipe().Close();
    m_refusals = {VRInitError_Init_ShuttingDown};

    CVRDebug debug(m_connection);
    char buffer[4] = "x";
    // This request meets the loss and the queued refusal. The result of 1 is the room an empty
    // string needs for its terminator, and the "x" is overwritten.
    EXPECT_EQ(debug.DriverDebugRequest(0, "0123456789", buffer, sizeof(buffer)), 1u);
    EXPECT_STREQ(buffer, "");
    // Now the reconnect succeeds. Ten characters and the terminator need 11 bytes, while the
    // buffer of 4 takes three characters and its terminator.
    EXPECT_EQ(debug.DriverDebugRequest(0, "0123456789", buffer, sizeof(buffer)), 11u);
    EXPECT_STREQ(buffer, "012");

    EXPECT_EQ(m_nLosses, 1);
    EXPECT_TRUE(m_connects.back().reconnect());
    EXPECT_EQ(m_connects.back().app_type(), VRApplication_OpenXRScene);
    // The index is still that of the first connect, though the server has since answered with
    // higher ones.
    EXPECT_EQ(m_connection.GetFirstEventIndex(), 1u);
}

TEST_F(ScriptedServer, ABatchOfAnotherLengthIsRefused) {
    ASSERT_EQ(Connect(VRApplication_Scene), VRInitError_None);
    DistortionCoordinate_t points[2] = {};
    const auto Compute = [&](uint32_t unCount) {
        return m_connection.ComputeDistortionBatched(Eye_Left, DistortionChannel_Red, false,
                                                     unCount, points, points);
    };
    EXPECT_FALSE(Compute(2));
    // A refused batch leaves the caller's points untouched.
    EXPECT_EQ(points[0].u, 0);
    EXPECT_TRUE(Compute(1));
    EXPECT_EQ(points[0].u, 7);
}

TEST_F(ScriptedServer, SubscribersGetTheLogEvenWhileOtherThreadsLogUnderThePipeLock) {
    ASSERT_EQ(GetProcessLog()->Init(true, "test", nullptr, false, 0), VRInitError_None);
    ASSERT_EQ(Connect(VRApplication_Scene), VRInitError_None);
    m_connection.GetPipe().SetVerbose(true);
    CLogForwarder forwarder(m_connection);

    // Logged before anyone subscribes, so it can reach subscriber 5 by replay alone.
    LogInfo("history\n");
    forwarder.AddSubscriber(5);
    {
        const CIPCPipeLock lock(m_connection.GetPipe());
        // The join happens while this thread holds the pipe lock. If logging on the other thread
        // waited for that lock, the test would hang here.
        std::jthread([] { LogInfo("other thread\n"); }).join();
        LogInfo("live\n");
    }
    forwarder.RemoveSubscriber(5);
    LogInfo("unheard\n");
    forwarder.Stop();

    // The server has handled all that went before a request.
    m_connection.SendMessageAndWait<VRMsg_DriverDebugRequest>({}, 30'000);
    // Replayed lines come as the live ones do, as the log file has them.
    EXPECT_THAT(ForwardedLog(), testing::ContainsRegex("5>[^>]*\\[Info\\] - history\n"));
    // Live lines come under id 0 and replayed ones under the subscriber's. As no ">" may stand
    // between, the text found belongs to that id.
    EXPECT_THAT(ForwardedLog(), testing::ContainsRegex("0>[^>]*live\n"));
    EXPECT_THAT(ForwardedLog(), Not(HasSubstr("unheard")));
    // Even with a verbose pipe, no line about the forwarding message itself may be forwarded.
    EXPECT_THAT(ForwardedLog(), Not(HasSubstr("LogMessageToServer")));
    GetProcessLog()->Shutdown();
}

} // namespace
