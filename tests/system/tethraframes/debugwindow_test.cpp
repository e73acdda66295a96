// The streamed session's debug window on a desktop with a window manager, shown by the server that
// runs the streaming driver while a scene application's frames stream to the headset program: it
// draws the session's graphs, its controls act only once the unlock word was typed into it, it
// dumps the session's logs, and neither closing it nor another program destroying it ends the
// server.

#include "debugwindowdesktop.h"
#include "streamedframes.h"

#include "support/gpu/desktopsession.h"
#include "support/gpu/picture.h"
#include "support/gpu/virtualdesktop.h"
#include "support/tethra/verboselog.h"

#include "os/folders.h"
#include "vrcore/files.h"

#include <X11/keysym.h>

#include <filesystem>
#include <regex>

using namespace support;

namespace {

constexpr uint32_t k_unSize = 682;
constexpr Rgba_t k_background{0x2c, 0x2f, 0x36, 255};
/// Where the window's controls are, by their top-left corners; each is 120 x 18 pixels.
struct Control_t {
    int16_t x, y;
};
constexpr Control_t k_resetFast{50, 50};
constexpr Control_t k_resetStream{180, 50};
constexpr Control_t k_dumpHist{50, 90};

/// How many pixels of the rectangle differ from the window's background.
size_t CountDrawn(const Picture_t& picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    size_t unDrawn = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x)
            unDrawn += picture.At(x, y) != k_background;
    }
    return unDrawn;
}

class DebugWindow : public WithDebugWindow<StreamedFrames> {
protected:
    /// The window once it shows its graphs at its full size, and what it shows; 0 and a failure
    /// when it did not within the deadline.
    std::pair<uintptr_t, Picture_t> WaitForGraphs() {
        uintptr_t unWindow = 0;
        Picture_t picture;
        const bool bShown = WaitFor([&] {
            unWindow = Desktop().FindWindow(k_pchDebugWindowTitle);
            if (!unWindow || !Desktop().IsFrameShown(unWindow))
                return false;
            picture = Desktop().Grab(unWindow);
            // The background, and frames' traffic stacked up from the columns' base line.
            return picture.unWidth == k_unSize && picture.unHeight == k_unSize &&
                   picture.At(5, 5) == k_background && CountDrawn(picture, 0, 400, 60, 494) > 20;
        });
        EXPECT_TRUE(bShown) << (unWindow ? "the window shows no graphs" : "no window")
                            << "; the last picture " << picture.unWidth << " x "
                            << picture.unHeight;
        return {bShown ? unWindow : 0, picture};
    }

    /// Streams until the headset decodes the compositor's frames, then waits for the window as
    /// WaitForGraphs does.
    std::pair<uintptr_t, Picture_t> StreamUntilTheGraphsShow() {
        StartStreaming();
        if (HasFatalFailure())
            return {};
        if (!WaitForDecoded(5)) {
            ADD_FAILURE() << "the headset decoded no frames";
            return {};
        }
        return WaitForGraphs();
    }

    /// Until no window of that title is shown.
    [[nodiscard]] bool WaitUntilHidden() {
        return WaitFor([&] {
            const uintptr_t unWindow = Desktop().FindWindow(k_pchDebugWindowTitle);
            return !unWindow || !Desktop().IsFrameShown(unWindow);
        });
    }

    void Click(uintptr_t unWindow, Control_t control) {
        Desktop().MovePointerOver(unWindow, static_cast<int16_t>(control.x + 10),
                                  static_cast<int16_t>(control.y + 9));
        Desktop().ClickAtPointer(1);
    }

    /// Moves the pointer there and waits until the window marks the place with its yellow "x".
    [[nodiscard]] bool MovePointerUntilMarked(uintptr_t unWindow, int16_t x, int16_t y) {
        Desktop().MovePointerOver(unWindow, x, y);
        return WaitFor([&] {
            const Picture_t picture = Desktop().Grab(unWindow);
            if (picture.unWidth != k_unSize || picture.unHeight != k_unSize)
                return false;
            for (int32_t nY = y - 6; nY < y + 28; ++nY) {
                for (int32_t nX = x - 4; nX < x + 14; ++nX) {
                    if (picture.At(nX, nY) == k_yellow)
                        return true;
                }
            }
            return false;
        });
    }

    /// In mixed letter case, as the word's letters count in any.
    void TypeUnlockWord(uintptr_t unWindow) {
        for (const uint32_t unKey : {XK_Q, XK_u, XK_I, XK_l, XK_T})
            Desktop().PressKey(unWindow, unKey);
    }

    /// The server goes on with the session: the headset decodes more of its frames.
    void ExpectTheSessionGoesOn() {
        EXPECT_FALSE(ServerProcess().HasExited());
        EXPECT_TRUE(WaitForDecoded(5));
    }

    /// Turns the setting off and on again, as a person does in the settings.
    void ShowAgain() {
        SetSetting("driver_tethra", "showAdvancedGraphs", false);
        SetSetting("driver_tethra", "showAdvancedGraphs", true);
    }

private:
};

TEST_F(DebugWindow, ShowsTheSessionsGraphsOnceTheHeadsetStreams) {
    const auto [unWindow, picture] = StreamUntilTheGraphsShow();
    ASSERT_NE(unWindow, 0u);
    EXPECT_TRUE(SavePicture(picture, "tethra_debug_window"));
    // A button's white frame around its black face.
    EXPECT_EQ(picture.At(k_resetStream.x, k_resetStream.y + 9), k_white);
    EXPECT_EQ(picture.At(k_resetStream.x + 60, k_resetStream.y + 1), k_black);
    // The strip of the headset's tracking records: one row per record, as long as the time
    // since the one before it.
    constexpr uint32_t k_unTrackingStrip = k_unSize - 394 + 60;
    EXPECT_GT(CountDrawn(picture, k_unTrackingStrip, 104, k_unTrackingStrip + 60, 204), 100u);
    // The statistics list at the bottom right.
    EXPECT_GT(CountDrawn(picture, k_unSize - 216, 520, k_unSize, 600), 200u);
}

TEST_F(DebugWindow, ClicksActOnlyAfterTheUnlockWordAndDumpHistWritesTheSessionsLogs) {
    const uintptr_t unWindow = StreamUntilTheGraphsShow().first;
    ASSERT_NE(unWindow, 0u);

    // A click before the word does nothing. The window manager holds a click until it has
    // raised the window, while the keys go straight to the window: the pointer's next move, which
    // follows the click, is in the window's picture before the word is typed.
    Click(unWindow, k_resetStream);
    ASSERT_TRUE(MovePointerUntilMarked(unWindow, 150, 320));
    TypeUnlockWord(unWindow);
    Click(unWindow, k_resetFast);
    ASSERT_TRUE(WaitForServerLog("DEBUGGER FAST RESET STREAM"));
    EXPECT_EQ(CountInServerLog("DEBUGGER RESET STREAM"), 0u);

    // A stream reset brings the headset a picture that starts a new stream.
    const unsigned unKeys = JsonMember(Video(), "keys").asUInt();
    Click(unWindow, k_resetStream);
    ASSERT_TRUE(WaitForServerLog("DEBUGGER RESET STREAM"));
    EXPECT_TRUE(WaitForKeyFrame(unKeys)) << Json_ToCompactString(Video());

    Click(unWindow, k_dumpHist);
    namespace fs = std::filesystem;
    const fs::path folder = os::GetStateFolder() + "/lumetra/tethra";
    std::optional<fs::path> frameLog;
    std::string sVerbose;
    ASSERT_TRUE(WaitFor([&] {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().filename().string().starts_with("recentlog_"))
                frameLog = entry.path();
        }
        sVerbose = TryReadTextFile((folder / "tethra_verboselog.json").string()).value_or("");
        return frameLog && sVerbose.ends_with("}\n");
    })) << folder;
    EXPECT_TRUE(std::regex_match(frameLog->filename().string(),
                                 std::regex(R"(recentlog_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.txt)")))
        << *frameLog;
    const std::string sFrameLog = ReadFile(frameLog->string());
    EXPECT_TRUE(sFrameLog.starts_with(
        "Channel: 0\ntsFrameTimeAbsolute\tWire\tEncode\tFEC\tXPort\tSound\tRetry\tLogic\tNote\t"
        "Exceptions\tMCS\tDbgWait\tQThrottle\tTimeSinceLastWGPMS\tEstimatedPingMS\t"
        "ExpectedPingMS\tX\tY\tZ\tW\tX\tY\tZ\ttEncodeTimeMS\tFramesToThrottle\tRemapTimeMS\t"
        "StartEncMS\n"))
        << sFrameLog.substr(0, 400);
    // Rows of the frames sent so far follow the header.
    EXPECT_GT(std::count(sFrameLog.begin(), sFrameLog.end(), '\n'), 5);
    EXPECT_EQ(VerboseLogTopLevelKeys(sVerbose), k_verboseLogKeys);
    Json::Value verbose;
    EXPECT_EQ(Json_ParseString(sVerbose, verbose), JsonResult_Ok) << sVerbose.substr(0, 400);
    EXPECT_EQ(JsonMember(verbose, "remoteVersion").asInt(), 10);
    ExpectTheSessionGoesOn();
}

TEST_F(DebugWindow, ClosingItHidesItAndTheSettingShowsItAgain) {
    const uintptr_t unWindow = StreamUntilTheGraphsShow().first;
    ASSERT_NE(unWindow, 0u);
    Desktop().Close(unWindow);
    ASSERT_TRUE(WaitUntilHidden());
    ExpectTheSessionGoesOn();
    // Still hidden after more redraws.
    EXPECT_FALSE(Desktop().IsFrameShown(unWindow));

    ShowAgain();
    ASSERT_NE(WaitForGraphs().first, 0u);
}

TEST_F(DebugWindow, DestroyedByAnotherProgramItIsHiddenAndTheSettingMakesANewOne) {
    const uintptr_t unWindow = StreamUntilTheGraphsShow().first;
    ASSERT_NE(unWindow, 0u);
    Desktop().Destroy(unWindow);
    ASSERT_TRUE(WaitForServerLog("The debug window was destroyed"));
    EXPECT_EQ(Desktop().FindWindow(k_pchDebugWindowTitle), 0u);
    ExpectTheSessionGoesOn();
    EXPECT_EQ(Desktop().FindWindow(k_pchDebugWindowTitle), 0u);

    ShowAgain();
    const auto [unNewWindow, picture] = WaitForGraphs();
    ASSERT_NE(unNewWindow, 0u);
    SavePicture(picture, "tethra_debug_window_again");
}

} // namespace
