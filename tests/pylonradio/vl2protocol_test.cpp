// The client's side of the link's sockets against a scripted link in this process: the exact
// bytes that it sends, and how it reads what comes back.

#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/noncemask.h"
#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/protocol/linkprogram.h"

#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include "os/packetsocket.h"
#include "os/process.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace pylonradio;
using namespace std::chrono_literals;

/// Reply lines for a command's tag and text.
using Responder_t =
    std::function<std::vector<std::string>(const std::string& sTag, const std::string& sCommand)>;

// The mark takes 7 characters, the tag 4 and the space 1, so the text begins at offset 12. Serve
// and CommandTexts cut commands at these same offsets.
std::string Line(const std::string& sTag, const std::string& sText) {
    return "::FSX::" + sTag + " " + sText;
}

/// Serves the first-generation socket and the two text sockets as the link program would, with
/// replies from the test.
class CScriptedLink {
public:
    // All four sockets are listening before either thread starts, so a client that connects right
    // after construction finds them. The threads start in the body, when the members they use have
    // been built.
    CScriptedLink()
        : m_firstGeneration(*os::CPacketListener::Listen("BS_PM_MESSAGE")),
          m_send(*os::CPacketListener::Listen("BT_BSV2_PIPE_SEND_NAME")),
          m_receive(*os::CPacketListener::Listen("BT_BSV2_PIPE_RECV_NAME")),
          m_firmwareUpgrade(*os::CPacketListener::Listen("BaseStationFirmwareUpgrade")),
          m_cancel(*os::CWaitCancel::Create()) {
        m_thread = std::thread([this] { Serve(); });
        m_firmwareThread = std::thread([this] { ServeFirmwareUpgrade(); });
    }
    // Cancel ends the waits for connections, but Serve's wait for the next command ignores it and
    // ends when the client closes its side. The client therefore has to be shut down before this
    // object is destroyed, or the join would block.
    ~CScriptedLink() {
        m_cancel.Cancel();
        m_thread.join();
        m_firmwareThread.join();
    }

    /// What each firmware request is answered: the announced length, then the text.
    void SetFirmwareReply(uint32_t unAnnounced, std::string sText) {
        std::lock_guard lock(m_mutex);
        m_unAnnounced = unAnnounced;
        m_sFirmwareReply = std::move(sText);
    }
    std::vector<std::string> FirmwareRequests() {
        std::lock_guard lock(m_mutex);
        return m_firmwareRequests;
    }

    // An empty responder is allowed: commands are then recorded but get no answer, which is how a
    // test makes the client wait.
    void SetResponder(Responder_t responder) {
        std::lock_guard lock(m_mutex);
        m_responder = std::move(responder);
    }
    std::vector<std::string> Commands() {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    void ClearCommands() {
        std::lock_guard lock(m_mutex);
        m_commands.clear();
    }

private:
    // The start is a fixed sequence: one first-generation message is received and answered with a
    // zeroed one, and then the two text connections are taken. If a step fails, the thread ends
    // and later commands stay unanswered.
    void Serve() {
        auto firstGeneration = m_firstGeneration.Accept(os::k_forever, &m_cancel);
        if (!firstGeneration)
            return;
        BS1Message_t message{};
        if (!firstGeneration->Receive(std::as_writable_bytes(std::span(&message, 1)), 5s))
            return;
        const BS1Message_t response{};
        static_cast<void>(firstGeneration->Send(std::as_bytes(std::span(&response, 1)), 5s));
        auto replies = m_receive.Accept(os::k_forever, &m_cancel);
        auto commands = m_send.Accept(os::k_forever, &m_cancel);
        if (!replies || !commands)
            return;
        for (;;) {
            // One received packet is taken as one whole command; nothing joins pieces together.
            std::array<char, 512> buffer{};
            auto received =
                commands->Receive(std::as_writable_bytes(std::span(buffer)), os::k_forever);
            if (!received)
                return;
            const std::string sCommand(buffer.data(), received->unSize);
            Responder_t responder;
            {
                // The command is stored before it is answered, so a test that has its reply also
                // finds the command. The responder is copied and then called without the lock, so
                // a slow send does not hold up the test's own calls.
                std::lock_guard lock(m_mutex);
                m_commands.push_back(sCommand);
                responder = m_responder;
            }
            // Without this length check, taking the text from offset 12 of a shorter command would
            // throw and end the process.
            if (!responder || sCommand.size() < 12)
                continue;
            // For "::FSX::0001 DISCONNECT" the responder gets "0001" and "DISCONNECT". Each line
            // it returns goes out as a packet of its own.
            for (const std::string& sLine : responder(sCommand.substr(7, 4), sCommand.substr(12)))
                static_cast<void>(
                    replies->Send(std::as_bytes(std::span(sLine.data(), sLine.size())), 5s));
        }
    }

    // Each connection carries one request: a length and a text come in, a length and a text go
    // out. A connection that fails to deliver both is dropped, and the next one is awaited.
    void ServeFirmwareUpgrade() {
        for (;;) {
            auto socket = m_firmwareUpgrade.Accept(os::k_forever, &m_cancel);
            if (!socket)
                return;
            uint32_t unLength = 0;
            std::array<char, 1024> text{};
            auto length = socket->Receive(std::as_writable_bytes(std::span(&unLength, 1)), 5s);
            auto request = socket->Receive(std::as_writable_bytes(std::span(text)), 5s);
            if (!length || !request)
                continue;
            // The lock is held over both sends because they read the reply straight from the
            // members, which SetFirmwareReply could otherwise change between length and text.
            std::lock_guard lock(m_mutex);
            m_firmwareRequests.push_back(std::to_string(unLength) + " " +
                                         std::string(text.data(), request->unSize));
            static_cast<void>(socket->Send(std::as_bytes(std::span(&m_unAnnounced, 1)), 5s));
            static_cast<void>(socket->Send(
                std::as_bytes(std::span(m_sFirmwareReply.data(), m_sFirmwareReply.size())), 5s));
        }
    }

    os::CPacketListener m_firstGeneration;
    os::CPacketListener m_send;
    os::CPacketListener m_receive;
    os::CPacketListener m_firmwareUpgrade;
    os::CWaitCancel m_cancel;
    std::mutex m_mutex;
    uint32_t m_unAnnounced = 1;
    std::string m_sFirmwareReply = "1";
    std::vector<std::string> m_firmwareRequests;
    std::thread m_firmwareThread;
    Responder_t m_responder;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};

// Gathers the log in one string, adding nothing between messages, so line ends appear just where
// the client sent them. The lock lets a test read while another thread logs.
class CollectingListener final : public IBaseStationWirelessListener {
public:
    void Log(int, const char* pchText) override {
        std::lock_guard lock(m_mutex);
        m_sLog += pchText;
    }
    void OnFirmwareUpdateProgress(EDFUProgress_t, int, int) override {}
    bool EnableBLERadioMode(const char*) override { return true; }
    void DisableBLERadioMode(const char*) override {}
    std::string GetLogFolder() override { return {}; }
    std::string Log() {
        std::lock_guard lock(m_mutex);
        return m_sLog;
    }

private:
    std::mutex m_mutex;
    std::string m_sLog;
};

/// Each test's client over a fresh scripted link.
class Vl2Link : public ::testing::Test, public support::CPrivateFolders {
protected:
    // The driver file and the scripted link have to be there before the client starts, since the
    // start already talks to the link's sockets.
    void SetUp() override {
        support::WriteFile(TempPath("link/dezedozu-driver.txt"), "driver\n");
        m_pLink = std::make_unique<CScriptedLink>();
        Client().SetListener(&m_listener);
        ASSERT_TRUE(Client().InitLinkToService(TempPath("link")));
    }
    // The order matters: the shutdown closes the client's connections, which lets the link's
    // thread leave its command loop, and the reset then joins it. The listener is detached because
    // the client is one shared instance that outlives this fixture.
    void TearDown() override {
        Client().Shutdown();
        Client().SetListener(nullptr);
        m_pLink.reset();
    }
    static CHTCDezeDozuClient& Client() { return CHTCDezeDozuClient::Instance(); }

    /// Every command answered by its RET line with this code, after the lines given.
    void AnswerAll(int nCode, std::vector<std::string> lines = {}) {
        // Everything is captured by value, because the link's thread calls this after AnswerAll
        // has returned.
        m_pLink->SetResponder([=](const std::string& sTag, const std::string&) {
            std::vector<std::string> reply;
            for (const auto& sLine : lines)
                reply.push_back(Line(sTag, sLine));
            char achReturn[8];
            std::snprintf(achReturn, sizeof(achReturn), "RET:%02X", nCode);
            reply.push_back(Line(sTag, achReturn));
            return reply;
        });
    }

    // Drops the 12 characters of mark, tag and space, so that expectations do not depend on how
    // far the shared tag counter has run.
    std::vector<std::string> CommandTexts() {
        std::vector<std::string> texts;
        for (const auto& sCommand : m_pLink->Commands())
            texts.push_back(sCommand.substr(12));
        return texts;
    }

    std::unique_ptr<CScriptedLink> m_pLink;
    CollectingListener m_listener;
};

TEST_F(Vl2Link, CommandsCarryFourDigitTagsThatSkipZero) {
    AnswerAll(0);
    // The counter is shared by all tests in this process, so it is run forward to a known point.
    // After FFFE the next command takes FFFF, and the one after that takes 0001, because 0000 is
    // the tag that notifications carry.
    while (Client().NextCommandTag() != 0xFFFE) {
    }
    EXPECT_EQ(Client().VL2_Disconnect(), 0);
    EXPECT_EQ(Client().VL2_Disconnect(), 0);
    const auto commands = m_pLink->Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "::FSX::FFFF DISCONNECT");
    EXPECT_EQ(commands[1], "::FSX::0001 DISCONNECT");
}

TEST_F(Vl2Link, ConnectSpellsItsTargetAndRetriesOnlyAnAddressThatTimedOut) {
    struct Case_t {
        const char* pchTarget;
        int nTimeoutSeconds;
        std::vector<std::string> expectedCommands;
        int32_t nExpected;
    };
    // Twelve digits are sent as -ADDR and tried twice, while a name is sent as -NAME and tried
    // once. Ten digits are neither, so nothing is sent. The -T values fit four fifths of the
    // time-out written in hexadecimal: 20 gives 16, sent as 10, and 32 gives 25, sent as 19.
    const Case_t cases[] = {
        {"0123456789AB",
         20,
         {"CONNECT -ADDR_TYPE RANDOM -SV_TO 190 -CON_MIN 6 -CON_MAX 6 -T 10 -ADDR 0123456789AB",
          "CONNECT -ADDR_TYPE RANDOM -SV_TO 190 -CON_MIN 6 -CON_MAX 6 -T 10 -ADDR 0123456789AB"},
         DezeDozuError_CONNECT_TIMEOUT},
        {"FSX-12345678",
         0,
         {"CONNECT -ADDR_TYPE RANDOM -SV_TO 190 -CON_MIN 6 -CON_MAX 6 -T 0 -NAME \"FSX-12345678\""},
         DezeDozuError_CONNECT_TIMEOUT},
        {"0123456789", 20, {}, DezeDozuError_Error},
        {"FSX-0000ABCD",
         32,
         {"CONNECT -ADDR_TYPE RANDOM -SV_TO 190 -CON_MIN 6 -CON_MAX 6 -T 19 -NAME "
          "\"FSX-0000ABCD\""},
         DezeDozuError_CONNECT_TIMEOUT},
    };
    AnswerAll(DezeDozuError_CONNECT_TIMEOUT);
    for (const Case_t& testCase : cases) {
        // Each row compares the full list of commands, so those of the row before have to go
        // first.
        m_pLink->ClearCommands();
        EXPECT_EQ(Client().VL2_Connect(testCase.pchTarget, 2, false, testCase.nTimeoutSeconds),
                  testCase.nExpected)
            << testCase.pchTarget;
        EXPECT_EQ(CommandTexts(), testCase.expectedCommands) << testCase.pchTarget;
    }
}

TEST_F(Vl2Link, RepliesAreMatchedByTagAndReadUpToTheirRawTail) {
    // Text behind RAW: must not be searched for fields: the third line repeats UUID16 there with
    // FFFF, and the service still has to come out as 180A.
    m_pLink->SetResponder([](const std::string& sTag, const std::string&) {
        return std::vector<std::string>{
            Line("7777", "UUID16:180A HANDLE:0001-0005"), // another exchange's line
            "no tag at all",
            Line(sTag, "UUID16:180A HANDLE:0001-0005 RAW:UUID16:FFFF"),
            Line(sTag, "HANDLE:0010-001F"),
            Line(sTag, "UUID128:0000CB0012121212121212121212CB00"),
            Line(sTag, "RET:00"),
        };
    });
    std::vector<GattAttributeRecord> services;
    ASSERT_EQ(Client().VL2_DiscoverServices(0, "", &services), 0);
    ASSERT_EQ(services.size(), 3u) << "lines of other exchanges are rejected";
    EXPECT_EQ(services[0].uuid16, 0x180A);
    EXPECT_EQ(services[0].endHandle, 0x0005);
    EXPECT_EQ(services[1].handle, 0x0010) << "a range alone is a service";
    EXPECT_EQ(services[1].endHandle, 0x001F);
    EXPECT_EQ(services[2].uuid128, "0000CB0012121212121212121212CB00");
    EXPECT_NE(m_listener.Log().find("Rejected 7777"), std::string::npos);
    // The line without a tag is logged as if its tag were 0000.
    EXPECT_NE(m_listener.Log().find("Rejected 0000"), std::string::npos);

    std::vector<GattAttributeRecord> characteristics;
    // The command succeeds and returns two lines, but a characteristic needs an identifier beside
    // its handle, so only handle 4 is left.
    AnswerAll(0, {"HANDLE:0003", "UUID16:2A26 HANDLE:0004"});
    ASSERT_EQ(Client().VL2_DiscoverCharacteristics(1, 5, &characteristics), 0);
    ASSERT_EQ(characteristics.size(), 1u) << "a handle without identifier is dropped";
    EXPECT_EQ(characteristics[0].handle, 4);
    EXPECT_EQ(CommandTexts().back(), "CHARS -S 0001 -E 0005");

    // When no line can be used the result is NotFound, even though the link itself answered
    // RET:00.
    AnswerAll(0, {"HANDLE:0003"});
    EXPECT_EQ(Client().VL2_DiscoverDescriptors(1, 5, &characteristics), DezeDozuError_NotFound);
}

TEST_F(Vl2Link, ReadValuesAreDigitPairs) {
    // A lone digit at the end becomes a byte of its own, so ABC reads as AB and 0C. A reply of one
    // digit gives no bytes, and the read still succeeds.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"ABC", {0xAB, 0x0C}}, {"A", {}}, {"", {}}, {"00FF10", {0x00, 0xFF, 0x10}}};
    for (const auto& [pchDigits, expected] : cases) {
        AnswerAll(0, {pchDigits});
        // Filled beforehand, so that bytes left over from an earlier value would show in the
        // comparison.
        std::vector<uint8_t> value{1, 2, 3};
        EXPECT_EQ(Client().VL2_Read(0x0021, &value), 0) << pchDigits;
        EXPECT_EQ(value, expected) << pchDigits;
    }
    EXPECT_EQ(CommandTexts().back(), "READ -H 0021");
}

TEST_F(Vl2Link, WritesSendHexadecimalPairsAndCheckTheirArguments) {
    AnswerAll(0);
    const std::array<uint8_t, 3> data{0x01, 0xAB, 0x00};
    EXPECT_EQ(Client().VL2_WriteWithResponse(0x0012, data, 5.0f), 0);
    EXPECT_EQ(Client().VL2_WriteWithoutResponse(0x0013, data), 0);
    // Both flags together make the value 3, which is sent as two bytes with the low one first:
    // 0300.
    EXPECT_EQ(Client().VL2_SetCCCD(0x0014, true, true), 0);
    EXPECT_EQ(Client().VL2_SetCCCD(0, true, false), DezeDozuError_Error);
    EXPECT_EQ(Client().VL2_WriteWithResponse(0x0012, {}, 5.0f), DezeDozuError_Error);
    // Handle 0 and empty data are refused before anything is sent, which leaves three commands of
    // the five calls. The link's thread records them, so their arrival is awaited before the texts
    // are compared.
    EXPECT_TRUE(support::WaitFor([&] { return CommandTexts().size() == 3; }));
    EXPECT_EQ(CommandTexts(), (std::vector<std::string>{"WRITE_W_RESP -H 0012 01AB00",
                                                        "WRITE_WO_RESP -H 0013 01AB00",
                                                        "WRITE_W_RESP -H 0014 0300"}));
}

TEST_F(Vl2Link, PairingSendsSixDigitsAndLogsNone) {
    AnswerAll(DezeDozuError_AUTH_SMP_PAIR_AUTH_FAIL);
    // The nonce is padded to six digits, so 1234 travels as 001234. The log shows six asterisks in
    // its place, whatever the outcome of the pairing.
    EXPECT_EQ(Client().VL2_Pair(1234), DezeDozuError_AUTH_SMP_PAIR_AUTH_FAIL);
    EXPECT_EQ(CommandTexts().back(), "PAIR -NONCE 001234");
    EXPECT_EQ(m_listener.Log().find("001234"), std::string::npos);
    EXPECT_NE(m_listener.Log().find("PAIR -NONCE ******"), std::string::npos);

    const size_t unSent = m_pLink->Commands().size();
    // These are the nearest values outside the six-digit range of 0 to 999999.
    for (const int nNonce : {-1, 1000000})
        EXPECT_EQ(Client().VL2_Pair(nNonce), DezeDozuError_InvalidArgument) << nNonce;
    EXPECT_EQ(m_pLink->Commands().size(), unSent) << "without a nonce nothing is sent";
}

TEST_F(Vl2Link, NotificationsAreFoundByTheirHandle) {
    // The write's RET comes first, then notifications of another handle and of the awaited one.
    m_pLink->SetResponder([](const std::string& sTag, const std::string&) {
        // Notifications carry the tag 0000 and are told apart by their handle. The write returns
        // at its RET line, and the later call has to pass over handle 0011 and the late line of
        // the finished command before it takes 0012.
        return std::vector<std::string>{Line(sTag, "RET:00"), Line("0000", "HANDLE:0011 0102"),
                                        Line(sTag, "late"), Line("0000", "HANDLE:0012 600101")};
    });
    const std::array<uint8_t, 1> data{0x01};
    ASSERT_EQ(Client().VL2_WriteWithResponse(0x0012, data, 5.0f), 0);
    std::vector<uint8_t> value;
    EXPECT_EQ(Client().VL2_HandleNotificationResponse(0x0012, &value, 5.0f), 0);
    EXPECT_EQ(value, (std::vector<uint8_t>{0x60, 0x01, 0x01}));
}

TEST_F(Vl2Link, AnOversizeReplyOrAMissingOneFails) {
    m_pLink->SetResponder([](const std::string& sTag, const std::string&) {
        // With its prefix the line is 1112 bytes long, more than the client takes in one read, so
        // the exchange fails instead of giving a shortened text.
        return std::vector<std::string>{Line(sTag, std::string(1100, 'A'))};
    });
    EXPECT_EQ(Client().VL2_Disconnect(), DezeDozuError_Error);
    EXPECT_NE(m_listener.Log().find("ReadFile failed!"), std::string::npos);

    m_pLink->SetResponder({});
    // Counted before the thread starts, so that the thread waits for the coming command and not
    // for one already recorded.
    const size_t unSent = m_pLink->Commands().size();
    std::thread canceller([&] {
        // Cancel from another thread once the link holds the command: the wait would last 3 s.
        static_cast<void>(support::WaitFor([&] { return m_pLink->Commands().size() > unSent; }));
        Client().Cancel();
    });
    EXPECT_EQ(Client().VL2_Disconnect(), DezeDozuError_Error);
    canceller.join();
    // The cancellation stays in force after the wait it ended. The fixture's next start of the
    // client lifts it for the following test.
    EXPECT_NE(Client().VL2_Disconnect(), DezeDozuError_Success) << "refused until a new start";
}

TEST_F(Vl2Link, FirstGenerationUpdatesAreRequestedAndTheirReplyBounded) {
    const std::string sImage = TempPath("fw/radio.bin");
    support::WriteFile(sImage, "image");
    struct Case_t {
        const char* pchCase;
        uint32_t unAnnounced;
        std::string sReply;
        EBaseStationWirelessError_t eExpected;
    };
    // A reply counts by its leading number: 0 refuses, and 1 or 7 accepts, with trailing spaces
    // ignored. The limit lies between 1023 and 1024 bytes; the last row differs from the accepted
    // one by a single space.
    const Case_t cases[] = {
        {"accepted", 1, "1", BaseStationWireless_Success},
        {"refused", 1, "0", BaseStationWireless_Error},
        {"the longest reply", 1023, "7" + std::string(1022, ' '), BaseStationWireless_Success},
        {"a reply past its buffer", 1024, "7" + std::string(1023, ' '), BaseStationWireless_Error},
    };
    for (const Case_t& testCase : cases) {
        m_pLink->SetFirmwareReply(testCase.unAnnounced, testCase.sReply);
        EXPECT_EQ(
            Client().BS1_PerformDFU("", 0x1A2B3C4D, BaseStationComponent_Radio, sImage).eError,
            testCase.eExpected)
            << testCase.pchCase;
    }
    // The hardware id is written as eight hexadecimal digits, and the length sent ahead counts the
    // characters of the text without a terminator. All rows send the same request, so checking the
    // first is enough.
    const std::string sRequest = "CMD=BASE_STATION_BS_BLE_FOTA 1A2B3C4D " + sImage;
    EXPECT_EQ(m_pLink->FirmwareRequests().front(),
              std::to_string(sRequest.size()) + " " + sRequest);
}

TEST(Vl2Text, VersionsCodesAndNamesAreRead) {
    // A part counts only when a dot follows it. 1.15.0 gives 1 * 256 + 15 = 271, but 1.2 loses its
    // minor part and gives 256, and 1 alone gives 0. The third part has no effect.
    const std::pair<const char*, int> versions[] = {
        {"1.15.0", 271}, {"1.2.3", 258}, {"1.2", 256}, {"1", 0}, {"", 0}};
    for (const auto& [pchText, nExpected] : versions)
        EXPECT_EQ(ParseVersionNumber(pchText), nExpected) << pchText;

    int nCode = -1;
    // The code is hexadecimal: E1 is 14 * 16 + 1 = 225.
    EXPECT_TRUE(VL2_ParseReturnCode("::FSX::0007 RET:E1", &nCode));
    EXPECT_EQ(nCode, 225);
    EXPECT_FALSE(VL2_ParseReturnCode("::FSX::0007 RESULT:E1", &nCode));

    EXPECT_STREQ(DezeDozuErrorToString(300), "Unknown DezeDozu Error (300)");
    EXPECT_STREQ(DezeDozuErrorToString(20024), "DezeDozuError_DFUPost_BaseStuckInDFU");

    // Errors without a category of their own, such as 20023 and 80, fall together as the general
    // error. The original number is kept in nDetail, so they can still be told apart.
    const std::pair<int32_t, EBaseStationWirelessError_t> categories[] = {
        {0, BaseStationWireless_Success},
        {20002, BaseStationWireless_InvalidArgument},
        {20014, BaseStationWireless_DFUError_VersionRejected},
        {20023, BaseStationWireless_Error},
        {20024, BaseStationWireless_DFUError_BaseStuckInDFU},
        {80, BaseStationWireless_Error}};
    for (const auto& [nError, eCategory] : categories) {
        EXPECT_EQ(CHTCDezeDozuClient::MakeResult(nError).eError, eCategory) << nError;
        EXPECT_EQ(CHTCDezeDozuClient::MakeResult(nError).nDetail, nError);
    }
    EXPECT_EQ(CHTCDezeDozuClient::FormatSystemError(2), "No such file or directory Error:2");
}

TEST(Vl2Text, SplittingVersionsAndMasking) {
    EXPECT_EQ(SplitOnSeparator("1.2..3", ".", false), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(SplitOnSeparator("1.2..3", ".", true), (std::vector<std::string>{"1", "2", "", "3"}));
    EXPECT_TRUE(IsVersionAtLeast({1, 0, 53, 0}, {1, 0, 53, 0}));
    // Parts are compared from the left and the first difference decides: 52 is below 53, so the 9
    // behind it no longer matters.
    EXPECT_FALSE(IsVersionAtLeast({1, 0, 52, 9}, {1, 0, 53, 0}));
    EXPECT_TRUE(IsVersionAtLeast({2, 0, 0, 0}, {1, 0, 53, 0}));
    EXPECT_EQ(MaskNonce("::FSX::0003 PAIR -NONCE 004711"), "::FSX::0003 PAIR -NONCE ******");
    EXPECT_EQ(MaskNonce("CMD=BASE_STATION_BS_MCU_FOTA 0A0B0C0D /fw/a.bin"),
              "CMD=BASE_STATION_BS_MCU_FOTA ******** /fw/a.bin");
    // Masked digits are replaced one for one, so a line keeps its length. In a 20-byte write, the
    // four bytes after 12020001 or after 2001 are hidden. Writes that begin otherwise or are
    // shorter stay as they are, and so does -1, which is not a nonce.
    const std::pair<const char*, const char*> cases[] = {
        {"Nonce:    004711\n", "Nonce:    ******\n"},
        {"Nonce:    -1\n", "Nonce:    -1\n"},
        {"WRITE_WO_RESP -H 0003 1202000134125CAB000000000000000000000000",
         "WRITE_WO_RESP -H 0003 12020001********000000000000000000000000"},
        {"WRITE_WO_RESP -H 0003 200135125CAB0000000000000000000000000000",
         "WRITE_WO_RESP -H 0003 2001********0000000000000000000000000000"},
        {"WRITE_WO_RESP -H 0003 1503000000000000000000000000000000000000",
         "WRITE_WO_RESP -H 0003 1503000000000000000000000000000000000000"},
        {"WRITE_WO_RESP -H 0010 12020001", "WRITE_WO_RESP -H 0010 12020001"}, // not 20 bytes
    };
    for (const auto& [pchText, pchMasked] : cases)
        EXPECT_EQ(MaskNonce(pchText), pchMasked) << pchText;
}

TEST(Vl2Text, LogLinesGetThePrefixOnce) {
    CollectingListener listener;
    auto& client = CHTCDezeDozuClient::Instance();
    client.SetListener(&listener);
    client.SetLogPrefix("[P] ");
    // The text ends without a line break, so the next message continues the same line and gets no
    // prefix: "b" and "c" join as "[P] bc". The following message starts a new line and is
    // prefixed again.
    client.LogMessage(0, "a\nb");
    client.LogMessage(0, "c\n");
    client.LogMessage(0, "d\n");
    // The client is shared with the other tests and the listener is a local object, so both
    // settings are undone before the test ends. The last message then has nowhere to go and must
    // not reach the listener.
    client.SetLogPrefix("");
    client.SetListener(nullptr);
    client.LogMessage(0, "nobody listens\n");
    EXPECT_EQ(listener.Log(), "[P] a\n[P] bc\n[P] d\n");
}

} // namespace

namespace {

// Each argument comes out on a line of its own, which shows whether "a b" arrived as one argument
// or was split at the space.
CHILD_PROCESS(PrintsItsArguments) {
    for (const auto& sArgument : arguments)
        support::TellParent(sArgument);
    return 0;
}

// Ends with code 0, and the runner still reports failure because there was no output to capture.
CHILD_PROCESS(PrintsNothing) {
    return 0;
}

CHILD_PROCESS(NeverEnds) {
    // Its input stays open while it runs: only the runner's time-out ends it.
    static_cast<void>(support::HearParent());
    return 0;
}

TEST(ChildRunner, CapturesOutputOrSaysWhyNot) {
    struct Case_t {
        const char* pchCase;
        std::vector<std::string> arguments;
        int nTimeoutMs;
        bool bResult;
        const char* pchOutput;
        const char* pchError;
    };
    // The test program starts itself again, and --child with a name selects which of the bodies
    // above runs.
    const std::string sSelf = os::GetExecutablePath();
    // The children that end by themselves get time enough to start on a crowded machine.
    const Case_t cases[] = {
        {"output", {"--child", "PrintsItsArguments", "a b", "c"}, 30000, true, "a b\nc\n", ""},
        {"nothing printed", {"--child", "PrintsNothing"}, 30000, false, "", ""},
        {"time-out", {"--child", "NeverEnds"}, 300, false, "", "TIMEOUT"},
    };
    for (const Case_t& testCase : cases) {
        std::string sOutput;
        std::string sError;
        EXPECT_EQ(RunAndCaptureOutput(sSelf, "", testCase.arguments, testCase.nTimeoutMs, &sOutput,
                                      &sError),
                  testCase.bResult)
            << testCase.pchCase;
        EXPECT_EQ(sOutput, testCase.pchOutput) << testCase.pchCase;
        // The silent child has no expected error text, so only rows that name one are compared.
        if (!testCase.bResult && *testCase.pchError) {
            EXPECT_EQ(sError, testCase.pchError) << testCase.pchCase;
        }
    }
    std::string sOutput;
    std::string sError;
    EXPECT_FALSE(RunAndCaptureOutput("/no/such/program", "", {}, 300, &sOutput, &sError));
    EXPECT_EQ(sError, "No such file or directory");
    // The two runners report a missing program differently: the capturing one returns false with
    // the system's text, this one returns an error number.
    EXPECT_EQ(RunAndWait("/no/such/program", {}, false), k_nErrorFileNotFound);
}

} // namespace
