/*
 * Plays a store client against the running web server: CStoreWebLink sends protobuf messages in
 * binary frames, and the tests check the answers and what the rest of the system sees of them.
 * Settings are read back over HTTP, gamepad messages cross to a mailbox on a second socket, and
 * audio changes go through a private sound server. Answers come asynchronously, so a test waits
 * for one message before it takes the next step; what such a wait leaves unread is found by
 * Collect.
 */
#include "quarn_api64/weblink/store/storeweblink.h"
#include "support/soundserver.h"
#include "tandril/mailbox.h"
#include "vrcore/encoding.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "websystem.h"

#include <cmath>
#include <functional>

namespace {

using support::WebSystem;

class StoreClientChannel : public WebSystem {
protected:
    // Gives null after a failed connection, with the failure already recorded; callers still
    // assert the pointer, since an EXPECT does not end the test.
    std::unique_ptr<CStoreWebLink> ConnectStore() {
        auto pLink = CStoreWebLink::Connect(Port());
        EXPECT_TRUE(pLink);
        return pLink;
    }

    // Takes the next answer of the response type, whichever request caused it. An empty result
    // means that sending, waiting or parsing failed; a setting that the server refuses still gives
    // a response, with success() false.
    static std::optional<CLumetra_Settings_SetValue_Response>
    SetValue(CStoreWebLink& link, const CLumetra_Settings_SetValue_Request& request) {
        if (!link.Send(k_ELumetraMsg_Settings_SetValue_Request, request))
            return std::nullopt;
        const auto answer =
            link.WaitFor(k_ELumetraMsg_Settings_SetValue_Response, support::k_patience);
        CLumetra_Settings_SetValue_Response response;
        if (!answer || !response.ParseFromString(answer->sBody))
            return std::nullopt;
        return response;
    }

    static CLumetra_Settings_SetValue_Request FloatRequest(float flValue) {
        CLumetra_Settings_SetValue_Request request;
        request.set_section("lumetra");
        request.set_key("webtestNumber");
        request.set_float_value(flValue);
        return request;
    }
};

TEST_F(StoreClientChannel, SettingsAreSetAndAnswered) {
    auto pLink = ConnectStore();
    ASSERT_TRUE(pLink);
    const auto success = SetValue(*pLink, FloatRequest(0.5f));
    ASSERT_TRUE(success);
    EXPECT_TRUE(success->success());
    EXPECT_FALSE(success->has_error_text());
    // 0.5 is exact in binary, as are the other values sent here, so the float compares equal to
    // the double in the JSON. 0.1f would not equal 0.1.
    EXPECT_EQ(JsonMember(GetJson("/api/settings?section=lumetra&key=webtestNumber"), "value"),
              Json::Value(0.5));

    // Section and key stay set, so the missing value is the one thing wrong with the request.
    CLumetra_Settings_SetValue_Request noValue = FloatRequest(0);
    noValue.clear_float_value();
    const auto failure = SetValue(*pLink, noValue);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->success());
    EXPECT_EQ(failure->error_text(), "Invalid value type");
    EXPECT_TRUE(
        WaitForServerLog("[Quarn] Invalid setting type specified for lumetra.webtestNumber"));
}

TEST_F(StoreClientChannel, MalformedFramesAndAnswersToNobodyAreDropped) {
    auto pLink = ConnectStore();
    ASSERT_TRUE(pLink);
    const std::string sBody = FloatRequest(0.75f).SerializeAsString();
    // A frame starts with the length of its header, then come header and body. In the third,
    // length 2 covers the bytes 08 07, which is field 1 with the value 7; in the second, length 5
    // is followed by one byte.
    const std::string frames[] = {
        std::string(1, '\0') + sBody,                // an empty header: type 0
        std::string("\x05\x08", 2),                  // cut short
        std::string("\x02\x08\x07", 3) + sBody,      // a type that the server does not handle
        std::string("\x02\x08\x28", 3) + "\xff\xff", // a body that does not parse
    };
    for (const std::string& sFrame : frames)
        ASSERT_TRUE(pLink->SendRawFrame(sFrame));
    ASSERT_TRUE(pLink->SendText("not for the server"));
    // The type and body are those of a good request; the 7 alone keeps it from being carried out
    // and answered.
    ASSERT_TRUE(pLink->Send(k_ELumetraMsg_Settings_SetValue_Request, FloatRequest(0.75f), 7));

    // Frames are handled in order: the first answer that comes is this one's.
    const auto answer = SetValue(*pLink, FloatRequest(0.25f));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->success());
    // An answer to an earlier frame would have been taken by SetValue in place of its own, so a
    // surplus one would turn up here.
    EXPECT_TRUE(pLink->Collect(std::chrono::milliseconds(0)).empty());
    EXPECT_EQ(JsonMember(GetJson("/api/settings?section=lumetra&key=webtestNumber"), "value"),
              Json::Value(0.25));
}

TEST_F(StoreClientChannel, OnlyTheNewestStoreClientIsAnsweredAndEitherMaySend) {
    auto pFirst = ConnectStore();
    ASSERT_TRUE(pFirst);
    // An answer shows that the server has taken the first one's greeting.
    ASSERT_TRUE(SetValue(*pFirst, FloatRequest(0.5f)));
    auto pSecond = ConnectStore();
    ASSERT_TRUE(pSecond);
    // This also takes the second one's own answer off its link, so that the next wait there can
    // only be met by the first one's request.
    ASSERT_TRUE(SetValue(*pSecond, FloatRequest(0.5f)));
    // The second announced itself last, wherever the request came from.
    ASSERT_TRUE(pFirst->Send(k_ELumetraMsg_Settings_SetValue_Request, FloatRequest(0.5f)));
    EXPECT_TRUE(pSecond->WaitFor(k_ELumetraMsg_Settings_SetValue_Response, support::k_patience));
    EXPECT_TRUE(pFirst->Collect(std::chrono::milliseconds(0)).empty());

    // Once it dies, the first one is the newest again.
    pSecond->Abandon();
    // The server notices the loss in its own time, and a request handled before that brings the
    // first client no answer. Each try therefore sends a new request and waits only briefly.
    EXPECT_TRUE(support::WaitFor([&] {
        return pFirst->Send(k_ELumetraMsg_Settings_SetValue_Request, FloatRequest(0.5f)) &&
               pFirst->WaitFor(k_ELumetraMsg_Settings_SetValue_Response,
                               std::chrono::milliseconds(200));
    }));
}

TEST_F(StoreClientChannel, AudioSettingsGoThereAndBack) {
    auto pLink = ConnectStore();
    ASSERT_TRUE(pLink);
    ASSERT_TRUE(pLink->Send(k_ELumetraMsg_AudioSettings_RegisterForSettings_Request,
                            CLumetra_AudioSettings_RegisterForSettings_Request()));
    ASSERT_TRUE(pLink->WaitFor(k_ELumetraMsg_AudioSettings_SettingsChanged_Notification,
                               support::k_patience));
    const auto& settings = pLink->GetAudioSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->has_playback());
    EXPECT_TRUE(settings->has_recording());
    // An unset submessage reads as its default, so its presence is asserted first; otherwise the
    // check of present() could pass with nothing sent.
    ASSERT_TRUE(settings->has_playback_mirror());
    EXPECT_FALSE(settings->playback_mirror().present());

    // A second register is answered too.
    ASSERT_TRUE(pLink->Send(k_ELumetraMsg_AudioSettings_RegisterForSettings_Request,
                            CLumetra_AudioSettings_RegisterForSettings_Request()));
    EXPECT_TRUE(pLink->WaitFor(k_ELumetraMsg_AudioSettings_SettingsChanged_Notification,
                               support::k_patience));
}

TEST_F(StoreClientChannel, GamepadMessagesPassBetweenTheStoreClientAndTheMailboxGroup) {
    auto pLink = ConnectStore();
    auto pGamepad = OpenSocket();
    ASSERT_TRUE(pLink && pGamepad);
    // The mailbox has to be registered before the store client sends, or the message would find no
    // receiver.
    ASSERT_EQ(RegisterMailbox(*pGamepad, "vrgamepadui_messages"), vr::VRMailboxError_None);

    CLumetra_VRGamepadUI_Message fromStore;
    fromStore.set_header(std::string("\x01\x02", 2));
    // The length is given because the payload starts with a zero byte, at which a plain literal
    // would end.
    fromStore.set_payload(std::string("\x00\xff", 2));
    ASSERT_TRUE(pLink->Send(k_ELumetraMsg_VRGamepadUI_Message, fromStore));
    const Json::Value forwarded = JsonMember(WaitForFrame(*pGamepad, "mailbox_message"), "message");
    EXPECT_EQ(JsonGetString(forwarded, "type"), "vrgamepadui_message");
    // JSON cannot carry raw bytes, so both fields travel as Base64: the header 01 02 as "AQI=",
    // the payload 00 ff as "AP8=".
    EXPECT_EQ(Base64Decode(JsonGetString(forwarded, "header")), fromStore.header());
    EXPECT_EQ(Base64Decode(JsonGetString(forwarded, "payload")), fromStore.payload());

    Json::Value malformed;
    malformed["type"] = "vrgamepadui_message";
    // A number where a Base64 string belongs. Were this message passed on, the wait for the good
    // one below would receive it first.
    malformed["header"] = 5;
    SendToMailbox(*pGamepad, "web_quarn_mailbox", malformed);
    EXPECT_TRUE(WaitForServerLog("Failed to parse malformed mailbox vrgamepadui_message"));

    Json::Value toStore;
    toStore["type"] = "vrgamepadui_message";
    toStore["header"] = "";
    // Base64 for the two bytes 00 01.
    toStore["payload"] = "AAE=";
    SendToMailbox(*pGamepad, "web_quarn_mailbox", toStore);
    const auto received = pLink->WaitFor(k_ELumetraMsg_VRGamepadUI_Message, support::k_patience);
    ASSERT_TRUE(received);
    CLumetra_VRGamepadUI_Message message;
    ASSERT_TRUE(message.ParseFromString(received->sBody));
    EXPECT_EQ(message.header(), "");
    EXPECT_EQ(message.payload(), std::string("\x00\x01", 2));
}

/// The system hears a sound server of its own, with a null speaker and microphone.
class StoreClientChannelWithSound : public StoreClientChannel {
protected:
    StoreClientChannelWithSound() {
        // A constructor cannot skip a test, so it leaves m_sound empty and SetUp does the
        // skipping. The sound server is started here to be there before the base class's SetUp
        // runs.
        if (support::CPrivateSoundServer::FindMissingProgram())
            return;
        m_sound.emplace(static_cast<support::CPrivateFolders&>(*this),
                        std::vector<std::string>{"module-null-sink sink_name=speakers",
                                                 "module-null-source source_name=microphone"});
    }

    void SetUp() override {
        SKIP_FOR(support::CPrivateSoundServer::FindMissingProgram());
        StoreClientChannel::SetUp();
    }

    /// Until a notification says what the condition wants.
    static bool
    WaitForAudio(CStoreWebLink& link,
                 const std::function<bool(const CLumetra_AudioSettings_Settings&)>& wanted) {
        // One deadline for the whole loop: a run of notifications that do not fit cannot stretch
        // the wait.
        const os::CDeadline deadline(support::k_patience);
        while (link.WaitFor(k_ELumetraMsg_AudioSettings_SettingsChanged_Notification, deadline)) {
            if (wanted(*link.GetAudioSettings()))
                return true;
        }
        return false;
    }

    // Destroyed before the base class, and so before the private folders that it was given.
    std::optional<support::CPrivateSoundServer> m_sound;
};

TEST_F(StoreClientChannelWithSound, AudioChangesComeBackAsNotifications) {
    auto pLink = ConnectStore();
    ASSERT_TRUE(pLink);
    ASSERT_TRUE(pLink->Send(k_ELumetraMsg_AudioSettings_RegisterForSettings_Request,
                            CLumetra_AudioSettings_RegisterForSettings_Request()));
    // A null sink starts at full volume, once the server has found it.
    ASSERT_TRUE(WaitForAudio(*pLink, [](const auto& settings) {
        return settings.playback().volume() == 1.0f && !settings.playback().muted();
    }));

    struct Change_t {
        std::optional<float> volume;
        std::optional<bool> muted;
        float flWantedVolume;
        bool bWantedMuted;
    };
    // What a request leaves out stays as it was.
    const Change_t changes[] = {{0.25f, std::nullopt, 0.25f, false},
                                {std::nullopt, true, 0.25f, true},
                                {0.5f, false, 0.5f, false}};
    // The steps build on each other: the second sends only the mute and must still find the 0.25
    // of the first.
    for (const Change_t& change : changes) {
        CLumetra_AudioSettings_ChangeSettings_Request request;
        auto& playback = *request.mutable_settings()->mutable_playback();
        if (change.volume)
            playback.set_volume(*change.volume);
        if (change.muted)
            playback.set_muted(*change.muted);
        ASSERT_TRUE(pLink->Send(k_ELumetraMsg_AudioSettings_ChangeSettings_Request, request));
        // Notifications of an earlier state may come first and are passed over. The volume makes a
        // round trip through the sound server, so it is compared with a tolerance.
        EXPECT_TRUE(WaitForAudio(*pLink, [&](const auto& settings) {
            return std::abs(settings.playback().volume() - change.flWantedVolume) < 0.01f &&
                   settings.playback().muted() == change.bWantedMuted;
        })) << change.flWantedVolume;
    }
}

} // namespace
