/*
 * Runs the debug panel over fakes of the session server and its devices, and checks its window's
 * pixels, its logs, its encoder status text and what its controls do. The fixture fills the
 * traffic log, frame statistics, timing rings and device state first and builds the panel over
 * them last. Input goes in as clicks and keys on a virtual desktop; effects come back through what
 * the fakes recorded or through files in the diagnostics folder. The panel handles input in its
 * own time, so those tests poll with WaitFor. Clicks count only after the unlock word, while log
 * and status texts are had by direct call.
 */
#include "tethra/driver_tethra/session/trldebugpanel.h"

#include "tethra/devices/fakes/fakedevicesession.h"
#include "tethra/devices/fakes/fakeframestatshost.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/itrldebugpaneldevices.h"
#include "tethra/driver_tethra/session/itrldebugpanelhost.h"
#include "tethra/driver_tethra/session/itrlframestatshost.h"
#include "tethra/driver_tethra/session/itrlvideoencoder.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trlencodersessions.h"
#include "tethra/driver_tethra/session/trlframelog.h"
#include "tethra/driver_tethra/session/trlframestats.h"
#include "tethra/driver_tethra/session/trlsoundmonitor.h"
#include "tethra/driver_tethra/session/trlstatstable.h"
#include "tethra/driver_tethra/session/trltimingrings.h"

#include "support/gpu/virtualdesktop.h"
#include "support/logcapture.h"
#include "support/privatefolders.h"
#include "support/tethra/verboselog.h"
#include "support/waitfor.h"
#include "vrcore/files.h"
#include "vrcore/json.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <sstream>

namespace {

using namespace support;

/// The session server as the panel reaches it: what it was asked to do is kept.
class CPanelHost final : public ITRLDebugPanelHost, public ITRLVideoEncoder {
public:
    vr::IVRSettings* DebugSettings() override { return &settings; }
    // Keeps only the first argument, under the lock because the test polls Resets() while the
    // panel may be adding to the list.
    void ForwardToEncoder(int32_t nLevel, int32_t, int32_t) override {
        const std::scoped_lock lock(mutex);
        resets.push_back(nLevel);
    }
    void SetLinkForcedNotice(uint32_t unCode) override { unNotice = unCode; }
    std::optional<std::string> LinkPeerText() override { return "192.168.1.20:9944"; }
    uint32_t RemoteProtocolVersion() override { return 9; }
    // The host is its own headset encoder: the callback runs at once on this object, so a dump
    // request ends up in nFramesToDump.
    void WithHeadsetEncoder(const std::function<void(ITRLVideoEncoder&)>& use) override {
        use(*this);
    }

    // Does nothing, so a stream reset shows up in resets only if it came through ForwardToEncoder.
    void ResetVideoStream(int32_t, int32_t, int32_t) override {}
    void ReloadSettings() override {}
    void DumpNextFrames(int32_t nFrames) override { nFramesToDump = nFrames; }
    uint32_t EncoderSessionId() const override { return encoderEntry.Id(); }

    // Returns a copy made under the lock, so the caller can compare it while later resets arrive.
    std::vector<int32_t> Resets() {
        const std::scoped_lock lock(mutex);
        return resets;
    }

    fakes::CSettings settings;
    std::mutex mutex;
    std::vector<int32_t> resets;
    std::atomic<uint32_t> unNotice = 0;
    std::atomic<int32_t> nFramesToDump = 0;
    // Counts as one of the process's live encoder sessions as long as the host exists, so the
    // panel has at least this one to report.
    TRLEncoderSessions::CEntry encoderEntry;
};

/// The headset, controllers and sound of a session, as the panel reaches them.
class CPanelDevices final : public ITRLDebugPanelDevices {
public:
    // The fixture declares stats ahead of the panel, which owns this object, so the table given to
    // both monitors outlives them.
    explicit CPanelDevices(TRLStatsTable& stats) : sent(stats), received(stats) {}

    // Hands out a snapshot taken under the lock. An empty one means a session without a headset,
    // which the end of the verbose log test sets up.
    std::optional<TRLDebugHeadsetState_t> Headset() override {
        const std::scoped_lock lock(mutex);
        return headset;
    }
    // Without a headset the toggle is dropped, as there are no flags to flip.
    void ToggleHeadsetFlag(ETRLDebugHeadsetFlag eFlag) override {
        const std::scoped_lock lock(mutex);
        if (headset)
            headset->flags[eFlag] = !headset->flags[eFlag];
    }
    // Hand 0 alone has a controller; the empty result for the other hand becomes an empty array in
    // the verbose log.
    std::optional<TRLDebugControllerInput_t> ControllerInput(int32_t nHand) override {
        return nHand == 0 ? left : std::nullopt;
    }
    TRLSoundMonitor* SoundMonitor(bool bSent) override { return bSent ? &sent : &received; }

    // Also false when there is no headset, so a test that expects false has to know that one is
    // set.
    bool Flag(ETRLDebugHeadsetFlag eFlag) {
        const std::scoped_lock lock(mutex);
        return headset && headset->flags[eFlag];
    }

    std::mutex mutex;
    std::optional<TRLDebugHeadsetState_t> headset;
    std::optional<TRLDebugControllerInput_t> left;
    TRLSoundMonitor sent;
    TRLSoundMonitor received;
};

// The order counts as well as the names, since the tests compare whole vectors with the log's
// keys.
const std::vector<std::string>& k_headsetKeys = k_verboseLogKeys;

// Keeps the order of the remaining keys, so the result can be compared directly with those of a
// log written without a headset.
std::vector<std::string> WithoutHeadsetKeys() {
    std::vector<std::string> keys;
    for (const std::string& sKey : k_headsetKeys) {
        if (sKey != "eyeTracking" && sKey != "networkBandwidthTest" &&
            sKey != "networkBandwidthTarget")
            keys.push_back(sKey);
    }
    return keys;
}

/// A panel on a desktop of the test's own, over a session whose traffic log has a few seconds of
/// frames.
class DebugPanel : public testing::Test, public CPrivateFolders {
protected:
    void SetUp() override {
        desktop.emplace(*this, 1024u, 768u);
        host.settings.Set("driver_tethra", "showAdvancedGraphs", true);
        for (int nFrame = 0; nFrame < 300; ++nFrame) {
            // The modulo makes a sawtooth: the wire bytes climb from 120000 to 139600 over 50
            // frames and drop back, six times in 300 frames.
            frameLog.AddBytes(TRLTraffic_Wire, 120000 + 400 * (nFrame % 50));
            frameLog.AddBytes(TRLTraffic_Encode, 90000 + 400 * (nFrame % 50));
            frameLog.AddBytes(TRLTraffic_FEC, 20000);
            frameLog.AddBytes(TRLTraffic_Sound, 3000);
            // Ends the frame; without this step the bytes of all 300 rounds would add up in one.
            frameLog.Advance({});
        }
        stats.SetValue("dEstLinkBW", 180);
        stats.SetValue("dTargetBW", 150.5);
        stats.SetValue("sFramePhase", 0.25);
        // Frames 11 ms apart that take 2 ms to start, 5 to encode and 3 to send.
        const uint32_t unFirst = TRLGetMicroseconds32() - 300 * 11111;
        // unFirst lies 300 intervals back, so frame 300 starts at the time just read from the
        // clock and its later times reach up to 20 ms past it.
        for (uint32_t unFrame = 1; unFrame <= 300; ++unFrame) {
            const uint32_t unStart = unFirst + unFrame * 11111;
            frames.FrameStart(unFrame, unStart, 0);
            frames.FrameSubmitted(unFrame, unStart + 2000, unStart + 20000);
            frames.EncodeStart(unFrame, unStart + 2000);
            frames.EncodeEnd(unFrame, unStart + 7000);
            frames.OnFrameSendStart(unFrame, static_cast<uint16_t>(unFrame), unStart + 7000);
            frames.OnFrameSendDone(unFrame, unStart + 10000);
        }
        // Tracking records 11 ms apart, sent 1 ms before they arrive; no encoded pictures yet.
        for (uint32_t unRecord = 1; unRecord <= 300; ++unRecord) {
            const uint32_t unArrival = unFirst + unRecord * 11111;
            // The send time is 1000 us early in every record alike, so the gaps within ring 0 are
            // 11111 us, the same as in ring 1.
            rings.Append(0, 0, unArrival - 1000);
            rings.Append(1, 5, unArrival);
        }
        auto pDevices = std::make_unique<CPanelDevices>(stats);
        // Taken before ownership moves into the panel's sources below; the pointer is good only
        // while the panel lives.
        devices = pDevices.get();
        // The flags start opposite to what the unlock test expects after one click on each switch.
        devices->headset =
            TRLDebugHeadsetState_t{.flags = {true, false, true},
                                   .unEyeSamples = 42,
                                   .gazePoints = {0.5f, 0.25f, 0.75f, 0.125f},
                                   .sNetworkTest = "Passed=150:5,6,7,8,9,10,11,12,13,14",
                                   .flBandwidthTarget = 0.15f};
        devices->left = TRLDebugControllerInput_t{
            .ulClickMask = 0b101, .ulTouchMask = 0b110, .analog = {255, 128, 1, 0, 0, 0, 0, 7}};
        panel = std::make_unique<TRLDebugPanel>(
            TRLDebugPanelSources_t{.host = host,
                                   .stats = stats,
                                   .frameLog = frameLog,
                                   .pFrameStats = &frames,
                                   .pTimingRings = &rings,
                                   .pDevices = std::move(pDevices)});
    }

    /// Moves the pointer onto the control whose corner is at x, y, and clicks there.
    void ClickControl(uintptr_t unWindow, int16_t x, int16_t y) {
        // Goes from the control's corner to a point inside it: for a control at 50, 250 the
        // pointer lands on 60, 259.
        desktop->MovePointerOver(unWindow, static_cast<int16_t>(x + 10),
                                 static_cast<int16_t>(y + 9));
        desktop->ClickAtPointer(1);
    }

    // The keysyms differ in case: the second key is a capital U, the others are lower case.
    void TypeUnlockWord(uintptr_t unWindow) {
        for (const uint32_t unKey : {XK_q, XK_U, XK_i, XK_l, XK_t})
            desktop->PressKey(unWindow, unKey);
    }

    /// The panel's window once it shows what it draws, and what it shows; zero after the deadline.
    uintptr_t WaitForWindow(Picture_t* pPicture = nullptr) {
        uintptr_t unWindow = 0;
        std::string sState;
        // Each poll asks for a new drawing and wakes the panel before it takes a picture, so a
        // window that exists but is not drawn yet just leads to another round.
        const bool bShown = WaitFor([&] {
            panel->RequestDebugRedraw();
            panel->Wake();
            unWindow = desktop->FindWindow(TRLDebugPanel::k_pchTitle);
            if (!unWindow) {
                sState = unWindow ? "not shown" : "no window";
                return false;
            }
            const Picture_t picture = desktop->Grab(unWindow);
            std::ostringstream state;
            // Keeps the last size and corner colour for the failure message; the pixel is read
            // only if the grab brought any.
            state << picture.unWidth << " x " << picture.unHeight << ", "
                  << (picture.pixels.empty() ? Rgba_t{} : picture.At(5, 5));
            sState = state.str();
            // The size checks stand before the colour check, so At is not reached for a picture
            // too small to hold 5, 5. The colour is the panel's background.
            if (picture.unWidth != 682 || picture.unHeight != 682 ||
                picture.pixels.size() != size_t{682} * 682 ||
                picture.At(5, 5) != Rgba_t{0x2c, 0x2f, 0x36, 255})
                return false;
            // Copied only in the accepted poll, so the caller gets the very picture that passed
            // the checks.
            if (pPicture)
                *pPicture = picture;
            return true;
        });
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded here and the callers stop on the zero.
        EXPECT_TRUE(bShown) << sState << "\n" << log.Text();
        return bShown ? unWindow : 0;
    }

    // Declared ahead of the panel and so destroyed after it, since the panel's window is on this
    // desktop.
    std::optional<CVirtualDesktop> desktop;
    CLogCapture log;
    CPanelHost host;
    TRLStatsTable stats;
    TRLFrameLog frameLog{stats};
    // The headset shares the PC's clock.
    fakes::CFrameStatsHost clock{11111};
    TRLFrameStats frames{clock, stats};
    TRLTimingRings rings;
    CPanelDevices* devices = nullptr;
    // Holds pointers to frames and rings; as the last member it is destroyed before them.
    std::unique_ptr<TRLDebugPanel> panel;
};

TEST_F(DebugPanel, ShowsItsGraphsInItsWindow) {
    Picture_t picture;
    ASSERT_NE(WaitForWindow(&picture), 0u);
    EXPECT_TRUE(SavePicture(picture, "tethra_debug_panel"));
    // The newest frame's column at the left: its encoded bytes stacked up from the base line.
    EXPECT_NE(picture.At(0, 480), picture.At(5, 5));
    // A button's frame and face.
    EXPECT_EQ(picture.At(51, 60), (Rgba_t{0, 0, 0, 255}));
    // White and black are one column apart, so a button drawn one pixel off to either side would
    // fail.
    EXPECT_EQ(picture.At(50, 60), (Rgba_t{0xff, 0xff, 0xff, 255}));
    // The timing strips: the newest record's 11 ms since the one before are 22 pixels of the
    // first strip; the empty fourth strip draws nothing there.
    const uint32_t unStrips = 682 - 394;
    // At 2 pixels per millisecond, 11.111 ms reach 22 pixels from x = 288: 308 lies inside the
    // bar, 312 past its end.
    EXPECT_NE(picture.At(unStrips + 20, 104), picture.At(5, 5));
    EXPECT_EQ(picture.At(unStrips + 24, 104), picture.At(5, 5));
    // Strips are 60 pixels apart, so the fourth starts at 288 + 180 = 468, and 470 is close enough
    // to its edge to hit even a short bar.
    EXPECT_EQ(picture.At(unStrips + 3 * 60 + 2, 104), picture.At(5, 5));
}

// Reads the rings through the verbose log, whose rows hold the gaps between neighbouring times,
// not the times themselves.
TEST_F(DebugPanel, TheTimingLogHoldsEachRingsDeltasNewestFirst) {
    // The encoders' ring goes round: of 1100 pictures the newest 1024 are kept.
    uint32_t unTime = TRLGetMicroseconds32() - 2000000;
    // The gap before picture n is 1000 + n % 7, so a row that was reversed or shifted by one would
    // not match. The gaps add up to about 1.1 s, which stays within the two seconds set aside.
    for (uint32_t unPicture = 0; unPicture < 1100; ++unPicture)
        rings.Append(2, static_cast<uint8_t>(unPicture % 3), unTime += 1000 + unPicture % 7);
    // Ring numbers beyond the four are ignored.
    rings.Append(4, 1, unTime + 5);
    // Both numbers lie just outside 0 to 3; neither may add a row or change one.
    rings.Append(-1, 1, unTime + 5);

    std::string sText;
    panel->WriteVerboseLog(sText);
    Json::Value log;
    ASSERT_EQ(Json_ParseString(sText, log), JsonResult_Ok) << sText.substr(0, 2000);
    const Json::Value& timing = log["deltaTimingLog"];
    ASSERT_EQ(timing.size(), 4u);
    // A row has the ring's full length however few records were appended; unused places read as 0.
    for (const Json::Value& row : timing)
        ASSERT_EQ(row.size(), 1024u);
    // The tracking rings: 299 gaps of 11111 us between 300 records, then slots never written.
    for (const int nRing : {0, 1}) {
        EXPECT_EQ(timing[nRing][0].asInt(), 11111) << nRing;
        EXPECT_EQ(timing[nRing][298].asInt(), 11111) << nRing;
        EXPECT_EQ(timing[nRing][299].asInt(), 0) << nRing;
    }
    // The newest picture first; the oldest kept one has no predecessor left.
    for (uint32_t unBack = 0; unBack < 1023; ++unBack) {
        // Place 0 is picture 1099 with a gap of 1000, place 1 is picture 1098 with 1006, and place
        // 1022 is picture 77. Picture 76 is the oldest kept, and 75 before it was overwritten.
        const uint32_t unPicture = 1099 - unBack;
        ASSERT_EQ(timing[2][unBack].asInt(), static_cast<int>(1000 + unPicture % 7)) << unBack;
    }
    EXPECT_EQ(timing[2][1023].asInt(), 0);
    for (const Json::Value& delta : timing[3])
        ASSERT_EQ(delta.asInt(), 0);
    // The kind is read from the ring itself: 1099 % 3 is 1, the kind of the last picture appended.
    EXPECT_EQ(rings.Read(2).newestFirst[0].unKind, 1099 % 3);
}

TEST_F(DebugPanel, TheEncoderStatusCountsTheProcesssLiveEncoderSessions) {
    // This session's encoder, and another one made after it.
    auto pOther = std::make_unique<TRLEncoderSessions::CEntry>();
    // The counts differ, 3 here and 2 for the panel's own session, to show which session each text
    // was taken from.
    for (int nFrame = 0; nFrame < 3; ++nFrame)
        pOther->CountInputFrame();
    for (int nFrame = 0; nFrame < 2; ++nFrame)
        host.encoderEntry.CountInputFrame();
    stats.SetValue("dBitDepth", 10);
    // The ids are asked for, not assumed; the test relies only on a later session having a higher
    // one.
    const uint32_t unOwn = host.encoderEntry.Id();
    const uint32_t unOther = pOther->Id();
    EXPECT_GT(unOther, unOwn);
    const TRLDebugPanel::EncoderStatus_t both = panel->EncoderStatusText();
    // Both live sessions count in the leading 2/2, which falls to 1/1 at the end, but the id and
    // the input count are those of the panel's own.
    EXPECT_EQ(both.sStatus, "2/2 hw max [" + std::to_string(unOwn) +
                                "]\n2 in (10 bits)\nPair: 192.168.1.20:9944");
    EXPECT_EQ(both.sOtherSessions,
              "Other Encoder Sessions:\n[" + std::to_string(unOther) + "] 3 in");

    // One made after it, and the one between goes.
    auto pThird = std::make_unique<TRLEncoderSessions::CEntry>();
    // The third session exists before the second goes, so the list has to drop an entry between
    // two live ones.
    pOther.reset();
    EXPECT_EQ(panel->EncoderStatusText().sOtherSessions,
              "Other Encoder Sessions:\n[" + std::to_string(pThird->Id()) + "] 0 in");

    pThird.reset();
    const TRLDebugPanel::EncoderStatus_t alone = panel->EncoderStatusText();
    EXPECT_EQ(alone.sStatus, "1/1 hw max [" + std::to_string(unOwn) +
                                 "]\n2 in (10 bits)\nPair: 192.168.1.20:9944");
    // The heading stays when there is nothing to list under it.
    EXPECT_EQ(alone.sOtherSessions, "Other Encoder Sessions:");
}

TEST_F(DebugPanel, ClicksActOnlyOnceTheUnlockWordWasTyped) {
    const uintptr_t unWindow = WaitForWindow();
    ASSERT_NE(unWindow, 0u);
    // "Eye Trk" at 50, 250 and "Reset Stream" at 180, 50, before the word: the window takes
    // them before the keys that follow, and nothing happens.
    ClickControl(unWindow, 50, 250);
    ClickControl(unWindow, 180, 50);
    TypeUnlockWord(unWindow);
    ASSERT_TRUE(WaitFor([&] { return TRLDebugPanel::IsMouseEnabled(); })) << log.Text();
    // Still the value from SetUp; had the early click on the switch counted, it would be false.
    EXPECT_TRUE(devices->Flag(TRLDebugHeadsetFlag_FoveatedTransmission));
    EXPECT_TRUE(host.Resets().empty());

    // Each eye switch flips its own flag of the headset.
    const struct {
        int16_t x, y;
        ETRLDebugHeadsetFlag eFlag;
        bool bAfter;
    } k_switches[] = {
        {50, 250, TRLDebugHeadsetFlag_FoveatedTransmission, false},
        {50, 210, TRLDebugHeadsetFlag_CentreCross, true},
        {180, 230, TRLDebugHeadsetFlag_EyeFilter, false},
    };
    for (const auto& eyeSwitch : k_switches) {
        ClickControl(unWindow, eyeSwitch.x, eyeSwitch.y);
        // Wakes the panel in each poll, as a click takes effect only once the panel has handled
        // it.
        EXPECT_TRUE(WaitFor([&] {
            panel->RequestDebugRedraw();
            panel->Wake();
            return devices->Flag(eyeSwitch.eFlag) == eyeSwitch.bAfter;
        })) << eyeSwitch.x
            << ", " << eyeSwitch.y;
    }
    ClickControl(unWindow, 180, 50);
    // Exactly one reset, with level 2: the click made before the unlock word must not be carried
    // out late.
    EXPECT_TRUE(WaitFor([&] { return host.Resets() == std::vector<int32_t>{2}; }));
}

TEST_F(DebugPanel, DumpHistWritesTheFrameLogAndTheVerboseLog) {
    const uintptr_t unWindow = WaitForWindow();
    ASSERT_NE(unWindow, 0u);
    TypeUnlockWord(unWindow);
    ASSERT_TRUE(WaitFor([&] { return TRLDebugPanel::IsMouseEnabled(); }));
    ClickControl(unWindow, 50, 90);
    const std::string sFolder = TRLGetDiagnosticsFolder();
    std::string sVerbose;
    std::optional<std::filesystem::path> frameLogPath;
    // One click has three effects, which may come in any order: a frame log file, a dump request
    // to the encoder and a complete verbose log.
    ASSERT_TRUE(WaitFor([&] {
        std::error_code error;
        // With the error code, a folder that does not exist yet gives an empty loop instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(sFolder, error)) {
            if (entry.path().filename().string().starts_with("recentlog_"))
                frameLogPath = entry.path();
        }
        // A missing file reads as empty text and fails the check of its ending. Waiting for the
        // closing brace and newline keeps the key comparison below from seeing a half-written log.
        sVerbose = TryReadTextFile(sFolder + "/tethra_verboselog.json").value_or("");
        return frameLogPath && host.nFramesToDump == TRLDebugPanel::k_nFramesToDump &&
               sVerbose.ends_with("}\n");
    })) << sFolder;
    EXPECT_EQ(frameLogPath->extension(), ".txt");
    EXPECT_EQ(VerboseLogTopLevelKeys(sVerbose), k_headsetKeys);
}

TEST_F(DebugPanel, VerboseLogHoldsTheDevicesAndTheSoundInOrder) {
    const std::vector<int16_t> tone = {1000, -1000, 2000, -2000, 3000, -3000};
    // Three frames of two channels make six values; the one at index 3 is the second channel of
    // the second frame, -2000.
    devices->sent.AddSamples(tone, 3, 2);
    std::string sText;
    panel->WriteVerboseLog(sText);
    ASSERT_EQ(VerboseLogTopLevelKeys(sText), k_headsetKeys);

    Json::Value log;
    ASSERT_EQ(Json_ParseString(sText, log), JsonResult_Ok) << sText.substr(0, 2000);
    // Left hand: click bit, touch bit for buttons 0 to 15; the right hand has no controller.
    const Json::Value& digital = log["inputDebugDigital"];
    ASSERT_EQ(digital.size(), 2u);
    ASSERT_EQ(digital[0].size(), 32u);
    // From the click mask 0b101 and the touch mask 0b110: button 0 is clicked only, button 1
    // touched only, button 2 both and button 3 neither.
    const std::vector<int> firstPairs = {1, 0, 0, 1, 1, 1, 0, 0};
    for (size_t i = 0; i < firstPairs.size(); ++i)
        EXPECT_EQ(digital[0][static_cast<int>(i)].asInt(), firstPairs[i]) << i;
    EXPECT_EQ(digital[1].size(), 0u);
    EXPECT_EQ(log["inputDebugAnalog"][0][0].asUInt(), 255u);
    EXPECT_EQ(log["inputDebugAnalog"][0][7].asUInt(), 7u);
    EXPECT_EQ(log["inputDebugAnalog"][1].size(), 0u);
    // The sample count, then each eye's x and y as x 80 - 2, then 0.
    const Json::Value& eye = log["eyeTracking"];
    ASSERT_EQ(eye.size(), 6u);
    EXPECT_EQ(eye[0].asInt(), 42);
    // 0.5 x 80 - 2 is 38, and the last coordinate, 0.125, gives 8 in the same way.
    EXPECT_DOUBLE_EQ(eye[1].asDouble(), 38);
    EXPECT_DOUBLE_EQ(eye[4].asDouble(), 8);
    EXPECT_DOUBLE_EQ(eye[5].asDouble(), 0);
    // Parsing hides the number format, so the raw text is searched for the spacing and the six
    // decimals.
    EXPECT_NE(sText.find("\"eyeTracking\" : [42,38.000000,"), std::string::npos);
    // Sound sent, as kept frames; nothing received.
    EXPECT_EQ(log["soundData"][0].size(), 6u);
    EXPECT_EQ(log["soundData"][0][3].asInt(), -2000);
    EXPECT_EQ(log["soundData"][1].size(), 0u);
    EXPECT_EQ(log["networkBandwidthTest"].asString(), "Passed=150:5,6,7,8,9,10,11,12,13,14");
    // The value is set as a float, and 0.15f is not quite the double 0.15, hence the tolerance.
    EXPECT_NEAR(log["networkBandwidthTarget"].asDouble(), 0.15, 1e-6);
    EXPECT_NE(sText.find("\t\"networkBandwidthTarget\" : 0.150000,\n"), std::string::npos);

    // Without a headset device the headset's keys are left out.
    devices->headset.reset();
    // Emptied so that the second log is judged alone, with nothing left of the first.
    sText.clear();
    panel->WriteVerboseLog(sText);
    EXPECT_EQ(VerboseLogTopLevelKeys(sText), WithoutHeadsetKeys());
}

} // namespace
