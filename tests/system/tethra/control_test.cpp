// The control connection between the headset program and the mailboxes of the PC's processes,
// through the streaming driver in a running server.

#include "support/tethra/tethrasystem.h"
#include "tethraheadset/controlclient.h"

#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

using namespace support;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t k_usControlPort = 10440;

class TethraControl : public TethraSystem {
protected:
    TethraControl() : TethraSystem("mid") {}
    ~TethraControl() override {
        ClearInterfaceContext();
        vr::VR_ShutdownInternal();
    }

    /// A process of the PC with a mailbox of its own.
    void OpenDesk() {
        ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
        InitInterfaceContext(
            [](const char* pchName) { return vr::VR_GetGenericInterface(pchName, nullptr); },
            false);
        ASSERT_EQ(m_desk.Register("desk"), vr::VRMailboxError_None);
    }

    std::optional<Json::Value> NextDeskMessage() {
        Json::Value message;
        if (!WaitFor([&] { return m_desk.GetNextMessage(message) == vr::VRMailboxError_None; }))
            return std::nullopt;
        return message;
    }

    /// Mailbox texts that reached the headset since the last look, and its count of Acks.
    static Json::Value ReadControl(CHeadsetProgram& headset) {
        const std::string sLine = headset.Run("control read");
        Json::Value report;
        if (sLine.starts_with("ok "))
            Json_ParseString(sLine.substr(3), report);
        return report;
    }

    CVRMailbox m_desk;
};

TEST_F(TethraControl, TheHeadsetIsPingedAndExchangesMessagesWithAMailboxOfAnotherProcess) {
    StartTethra();
    OpenDesk();
    CHeadsetProgram headset = StartHeadset();
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("rate 60"), "ok");
    // The driver takes the headset as its peer from its first tracking record.
    ASSERT_TRUE(WaitUntilAnswered(headset));
    const std::string sConnected = headset.Run("control " + std::to_string(k_usControlPort));
    ASSERT_TRUE(sConnected.starts_with("ok ")) << sConnected;
    const std::string sMailbox = "tethra_client/127.0.0.1:" + sConnected.substr(3);

    Json::Value messages;
    ASSERT_TRUE(WaitFor([&] {
        const Json::Value report = ReadControl(headset);
        for (const Json::Value& text : report["messages"])
            messages.append(text);
        return messages.size() > 0;
    }));
    Json::Value ping;
    ASSERT_EQ(Json_ParseString(messages[0].asString(), ping), JsonResult_Ok);
    EXPECT_EQ(Json_ToCompactString(ping),
              R"({"dest":"tethra_device","payload":{"type":"ping"},"type":"send_to_remote"})");

    ASSERT_EQ(headset.Run(R"(control send {"dest":"desk","payload":{"type":"hello","n":2}})"),
              "ok");
    const auto delivered = NextDeskMessage();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(JsonGetString(*delivered, "type"), "hello");
    EXPECT_EQ(JsonGetInt32(*delivered, "n"), 2);
    EXPECT_GE(ReadControl(headset)["acks"].asInt(), 1);

    Json::Value toRemote;
    toRemote["type"] = "send_to_remote";
    toRemote["dest"] = "panel";
    toRemote["payload"]["shown"] = true;
    ASSERT_EQ(m_desk.SendJsonMessage(sMailbox, toRemote), vr::VRMailboxError_None);
    ASSERT_TRUE(WaitFor([&] {
        const Json::Value report = ReadControl(headset);
        for (const Json::Value& text : report["messages"])
            if (text.asString().find("\"panel\"") != std::string::npos)
                return true;
        return false;
    }));

    // A stranger's client is closed at once; a client that sends a zero length closes only its
    // own connection.
    auto stranger = CControlClient::Connect("127.0.0.1", k_usControlPort, "127.0.0.2");
    ASSERT_TRUE(stranger);
    ASSERT_TRUE(WaitFor([&] {
        stranger->ReadSome(10ms);
        return stranger->IsClosed();
    }));
    EXPECT_TRUE(stranger->TakeFrames().empty()); // not even the ping
    auto zero = CControlClient::Connect("127.0.0.1", k_usControlPort);
    ASSERT_TRUE(zero);
    const std::byte rgZero[] = {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{1},
                                std::byte{0x41}};
    ASSERT_TRUE(zero->SendBytes(rgZero, sizeof(rgZero)));
    ASSERT_TRUE(WaitFor([&] {
        zero->ReadSome(10ms);
        return zero->IsClosed();
    }));
    ASSERT_EQ(headset.Run(R"(control send {"dest":"desk","payload":{"type":"still"}})"), "ok");
    const auto still = NextDeskMessage();
    ASSERT_TRUE(still);
    EXPECT_EQ(JsonGetString(*still, "type"), "still");
}

} // namespace
