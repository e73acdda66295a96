// A playlist that the status app was started with runs its demo as a real child process: the
// placecard shows in the headset during the preroll, the demo gets its arguments and environment,
// plays into the sound server at the entry's volume, and is closed by Next or when its time is up;
// the master volume comes back when the playlist ends. The editor that was open at the last exit
// opens again, edits the playlist and saves it to the file that the player then runs; a row dragged
// with the mouse is saved in its new place.

#include "desktopstatuspanel.h"
#include "support/soundserver.h"

#include "os/process.h"
#include "support/headset/headsetpicture.h"
#include "support/waitfor.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/process.h"

#include <QImage>

#include <X11/keysym.h>

#include <filesystem>
#include <regex>

namespace {

using namespace support;

constexpr Rgba_t k_placecardMagenta{0xff, 0x00, 0xff, 255};

/// A sound server of the test's own with one speaker, which the status app and the demo reach.
class PlaylistOnADesktop : public StatusPanelOnADesktop {
protected:
    void SetUp() override {
        SKIP_FOR(FindMissingProgram({"pulseaudio", "paplay"}));
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
        m_soundServer.emplace(m_folders,
                              std::vector<std::string>{"module-null-sink sink_name=speakers"});
        ASSERT_TRUE(m_soundServer->WaitUntilListening());
    }

    /// What `pactl` says, in one string.
    static std::string Pactl(const std::string& sArguments) {
        std::string sOutput;
        GetCommandOutput("pactl " + sArguments, &sOutput);
        return sOutput;
    }

    /// The volume in percent of the stream that the process plays, if it plays one.
    static std::optional<int> SinkInputPercent(uint32_t unPid) {
        const std::string sList = Pactl("list sink-inputs");
        const std::string sPid = "application.process.id = \"" + std::to_string(unPid) + "\"";
        const size_t unAt = sList.find(sPid);
        if (unAt == std::string::npos)
            return std::nullopt;
        const size_t unStart = sList.rfind("Sink Input #", unAt);
        const std::string sInput = sList.substr(unStart, unAt - unStart);
        std::smatch match;
        if (!std::regex_search(sInput, match, std::regex(R"re(Volume:[^\n]*?(\d+)%)re")))
            return std::nullopt;
        return std::stoi(match[1].str());
    }

    /// The process that the player's log says it started for that entry.
    std::optional<uint32_t> StartedProcess(const std::string& sEntry) const {
        const std::string sLog = ReadFile(m_folders.LogPath("statuspanel.txt"));
        std::smatch match;
        if (!std::regex_search(
                sLog, match,
                std::regex("\\[Playlist\\] Started '" + sEntry + "' as process (\\d+)")))
            return std::nullopt;
        return static_cast<uint32_t>(std::stoul(match[1].str()));
    }

    static int MasterPercent() {
        std::smatch match;
        const std::string sVolume = Pactl("get-sink-volume speakers");
        if (!std::regex_search(sVolume, match, std::regex(R"re((\d+)%)re")))
            return -1;
        return std::stoi(match[1].str());
    }

    std::optional<CPrivateSoundServer> m_soundServer;
};

bool ShowsPlacecard(const HeadsetPicture_t& picture) {
    return picture.AtEye(0).IsNear(k_placecardMagenta, 24) &&
           picture.AtEye(1).IsNear(k_placecardMagenta, 24);
}

/// The process id that the last demo started wrote into its folder, once it has.
std::optional<uint32_t> WaitForDemoProcess(const std::string& sFolder) {
    const std::string sFile = sFolder + "/pid.txt";
    if (!WaitFor([&] { return FileExists(sFile); }))
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(ReadFile(sFile)));
}

TEST_F(PlaylistOnADesktop, AStartedPlaylistRunsItsDemoWithItsPlacecardVolumeAndEnvironment) {
    const std::string sFolder = m_folders.TempPath("demo");
    std::filesystem::create_directories(sFolder);
    QImage placecard(1920, 1080, QImage::Format_RGB32);
    placecard.fill(QColor(0xff, 0x00, 0xff));
    ASSERT_TRUE(placecard.save(QString::fromStdString(sFolder + "/placecard.png")));
    // The demo tells what it was given, then plays silence into the sound server as itself until
    // it is closed. Its id appears whole, after the rest.
    const std::string sDemo = sFolder + "/demo.sh";
    WriteFile(sDemo, "#!/bin/sh\n"
                     "printf '%s\\n' \"$#\" \"$@\" > arguments.txt\n"
                     "env > environment.txt\n"
                     "echo $$ > pid.new && mv pid.new pid.txt\n"
                     "exec /usr/bin/paplay --raw /dev/zero\n");
    std::filesystem::permissions(sDemo, std::filesystem::perms::owner_all);
    const std::string sPlaylist = sFolder + "/p.vrpl";
    WriteFile(sPlaylist, R"({
  "version": 1, "jsonid": "vrplaylist",
  "global": {"playlistName": "Messe", "environment": "A=1;B;C=2=3", "workingDirectory": ")" +
                             sFolder + R"(",
             "forceAudioVolume": true, "playSoundBeforeEnd": false,
             "playSoundBeforeEndSeconds": 0, "waitForNext": false},
  "entries": [{"enabled": true, "entryName": "Demo", "executablePath": ")" +
                             sDemo + R"(",
               "arguments": "a  b", "environment": "D=4", "isUsingCompositor": true,
               "durationInSeconds": 3, "waitForNext": true,
               "prerollPlacecardPath": ")" +
                             sFolder + R"(/placecard.png", "prerollPlacecardEnabled": true,
               "prerollInSeconds": 2, "postrollInSeconds": 1, "volumeInPercent": 40,
               "overrideVolume": true},
              {"enabled": true, "entryName": "Encore", "executablePath": ")" +
                             sDemo + R"(",
               "arguments": "", "environment": "", "isUsingCompositor": true,
               "durationInSeconds": 1, "waitForNext": false, "prerollPlacecardPath": "",
               "prerollPlacecardEnabled": false, "prerollInSeconds": 0,
               "postrollInSeconds": 1, "volumeInPercent": 40, "overrideVolume": true}]
})");
    Pactl("set-sink-volume speakers 60%");

    StartStatusPanel({"-playlist", sPlaylist});
    ASSERT_TRUE(WaitForLog("Loaded playlist " + sPlaylist));
    ASSERT_TRUE(SendLink("statuspanel://play/next"));

    EXPECT_TRUE(WaitForHeadsetPicture(ShowsPlacecard)) << "the placecard did not show";
    // The first entry waits for Next: its demo plays however long the looks at it take.
    const std::optional<uint32_t> demo = WaitForDemoProcess(sFolder);
    ASSERT_TRUE(demo) << "the demo did not start";
    EXPECT_TRUE(WaitForHeadsetPicture([](const auto& picture) { return !ShowsPlacecard(picture); }))
        << "the placecard stayed while the demo ran";
    EXPECT_EQ(ReadFile(sFolder + "/arguments.txt"), "3\na\n\nb\n");
    const std::string sEnvironment = ReadFile(sFolder + "/environment.txt");
    for (const auto& [pchVariable, bSet] :
         {std::pair("\nA=1\n", true), {"\nD=4\n", true}, {"\nB=", false}, {"\nC=", false}})
        EXPECT_EQ(sEnvironment.find(pchVariable) != std::string::npos, bSet) << pchVariable;

    // The player marks the running entry's row green, and its text reads on it: dark pixels
    // within the green rows.
    EXPECT_TRUE(WaitFor([&] {
        const uintptr_t unPlayer = FindWindowByTitle("Playlist Player - Messe");
        const Picture_t player = unPlayer ? m_desktop->Grab(unPlayer) : Picture_t{};
        size_t unDarkOnGreen = 0;
        for (uint32_t y = 0; y < player.unHeight; ++y) {
            size_t unGreen = 0, unDark = 0;
            for (uint32_t x = 0; x < player.unWidth; ++x) {
                const Rgba_t pixel = player.At(x, y);
                unGreen += pixel.IsNear({0, 255, 0, 255}, 3);
                unDark += pixel.r < 100 && pixel.g < 100 && pixel.b < 100;
            }
            if (unGreen > player.unWidth / 3)
                unDarkOnGreen += unDark;
        }
        if (unDarkOnGreen > 20)
            SavePicture(player, "playlist_player_running");
        return unDarkOnGreen > 20;
    })) << "the running entry's row shows no text that can be read";

    std::optional<int> nVolume;
    EXPECT_TRUE(WaitFor([&] { return (nVolume = SinkInputPercent(*demo)) == 40; }))
        << "the demo's stream plays at " << nVolume.value_or(-1) << "%";
    Pactl("set-sink-volume speakers 20%");

    // Next closes the demo; the last entry's runs for its second, is closed, and with its
    // postroll the playlist ends and the master volume is back. Its script may be closed before
    // it has written its id: the player's log names the process.
    ASSERT_TRUE(SendLink("statuspanel://play/next"));
    EXPECT_TRUE(WaitFor([&] { return !os::CProcess::Open(*demo); })) << "Next left the demo";
    std::optional<uint32_t> encore;
    ASSERT_TRUE(WaitFor([&] { return (encore = StartedProcess("Encore")).has_value(); }))
        << "the last entry's demo did not start";
    EXPECT_TRUE(WaitFor([&] { return !os::CProcess::Open(*encore); })) << "the demo still runs";
    EXPECT_TRUE(WaitFor([&] { return MasterPercent() == 60; })) << MasterPercent() << "%";
    EXPECT_EQ(CountInLog("ended by itself"), 0u) << "a demo was not closed by the player";

    m_statusPanel->Signal(os::ESignal::Terminate);
    EXPECT_EQ(m_statusPanel->Wait(os::CDeadline(std::chrono::seconds(5) * os::k_nBuildSlowdown)), 0)
        << "the status app did not quit in time";
}

/// The status app with its editor open, as it was at the last exit.
class EditorOnADesktop : public StatusPanelOnADesktop {
protected:
    /// Starts it with a playlist "Messe" of entries of these names, each running /bin/true for
    /// 5 s; the editor's window and what it shows once it is painted.
    std::pair<uintptr_t, Picture_t> OpenEditorOn(const std::vector<const char*>& names) {
        const std::string sFolder = m_folders.TempPath("editor");
        std::filesystem::create_directories(sFolder);
        m_sPlaylist = sFolder + "/p.vrpl";
        std::string sEntries;
        for (const char* pchName : names)
            sEntries += std::string(sEntries.empty() ? "" : ",") +
                        R"({"enabled": true, "entryName": ")" + pchName +
                        R"(", "executablePath": "/bin/true", "arguments": "", "environment": "",
                            "prerollPlacecardPath": "", "durationInSeconds": 5})";
        WriteFile(m_sPlaylist, R"({"version": 1, "jsonid": "vrplaylist",
            "global": {"playlistName": "Messe", "environment": "", "workingDirectory": ""},
            "entries": [)" + sEntries +
                                   "]}");
        m_sSettings = m_folders.HomePath(".config/Kestrum/statuspanel.conf");
        WriteFile(m_sSettings, "[playlisteditor]\nvisible=true\n");
        StartStatusPanel({"-playlist", m_sPlaylist});
        return WaitForWindow("Playlist Editor");
    }

    std::string m_sPlaylist;
    std::string m_sSettings;
};

/// The playlist's name and entry names in the file, once it parses.
std::optional<std::vector<std::string>> NamesInPlaylistFile(const std::string& sPath) {
    Json::Value root;
    if (Json_ParseString(ReadFile(sPath), root) != JsonResult_Ok)
        return std::nullopt;
    std::vector<std::string> names{root["global"]["playlistName"].asString()};
    for (const Json::Value& entry : root["entries"])
        names.push_back(entry["entryName"].asString());
    return names;
}

TEST_F(EditorOnADesktop, TheEditorOpenAtTheLastExitSavesItsEditsToThePlaylistThatThePlayerLoads) {
    const auto [unEditor, editor] = OpenEditorOn({"Eins", "Zwei"});
    ASSERT_NE(unEditor, 0u);
    SavePicture(editor, "playlist_editor");
    const std::string& sPlaylist = m_sPlaylist;
    const std::string& sSettings = m_sSettings;

    // The focus starts on New: past Load, Save and Save As lies the playlist's name.
    for (int nButton = 0; nButton < 4; ++nButton)
        m_desktop->TypeKey(XK_Tab);
    m_desktop->TypeKey(XK_Control_L, XK_a);
    m_desktop->TypeKey(XK_Shift_L, XK_f);
    for (const uint32_t unKey : {XK_a, XK_i, XK_r})
        m_desktop->TypeKey(unKey);
    m_desktop->TypeKey(XK_Control_L, XK_s);
    const std::vector<std::string> expected{"Fair", "Eins", "Zwei"};
    EXPECT_TRUE(WaitFor([&] { return NamesInPlaylistFile(sPlaylist) == expected; }))
        << "Save did not write the edited name to the playlist's own file";

    ASSERT_TRUE(SendLink("statuspanel://playlist?filename=" + sPlaylist));
    EXPECT_TRUE(WaitFor([&] { return CountInLog("Loaded playlist " + sPlaylist) == 2; }));

    PressEscape(unEditor);
    EXPECT_TRUE(WaitFor([&] {
        const std::string sText = ReadFile(sSettings);
        const size_t unGroup = sText.find("[playlisteditor]");
        const size_t unFlag = sText.find("\nvisible=false", unGroup);
        return unGroup != std::string::npos && unFlag < sText.find("\n[", unGroup + 1);
    })) << "closing the editor is not remembered";
}

TEST_F(EditorOnADesktop, ARowDraggedWithTheMouseBelowTheLastIsSavedInItsNewPlace) {
    const auto [unEditor, editor] = OpenEditorOn({"Eins", "Zwei", "Drei"});
    ASSERT_NE(unEditor, 0u);
    // The list's second row is the first band of lines in its alternate colour, however its
    // text crosses them; the first row lies above it and the last below, each as high.
    constexpr Rgba_t k_alternateRow{0x34, 0x3a, 0x43, 255};
    constexpr uint32_t k_unLeastRowPixels = 40;
    const auto isAlternateLine = [&](uint32_t y) {
        uint32_t unCount = 0;
        for (uint32_t x = 0; x < editor.unWidth; ++x)
            unCount += editor.At(x, y).IsNear(k_alternateRow, 3) ? 1 : 0;
        return unCount >= k_unLeastRowPixels;
    };
    uint32_t unTop = 0;
    while (unTop < editor.unHeight && !isAlternateLine(unTop))
        ++unTop;
    uint32_t unBottom = unTop;
    while (unBottom + 1 < editor.unHeight && isAlternateLine(unBottom + 1))
        ++unBottom;
    ASSERT_LT(unTop, editor.unHeight) << "no second row in the list";
    const auto nRowHeight = static_cast<int16_t>(unBottom - unTop + 1);
    // Across the middle of the row.
    const std::optional<std::pair<int16_t, int16_t>> middle =
        CentreOf(editor, k_alternateRow, unTop);
    ASSERT_TRUE(middle);
    const int16_t nX = middle->first;
    const auto nFirst = static_cast<int16_t>(unTop - nRowHeight / 2);
    const auto nLowerHalfOfLast = static_cast<int16_t>(unBottom + nRowHeight * 3 / 4);

    // Held down on the first row and moved until the drag begins, then into the lower half of
    // the last, and let go once the list has answered the drag there. Each poll is a move, back
    // and forth by a pixel once the pointer is in the lower half: the list takes the first move
    // after a press only as the start of a drag and begins it on a later one, while a busy
    // toolkit takes a run of moves that it reads at once as only the last. A drop that comes
    // before the list's answer is no drop.
    m_desktop->MovePointerOver(unEditor, nX, nFirst);
    m_desktop->SetButton(1, true);
    int16_t nY = nFirst;
    bool bNudged = false;
    const auto moveTowardsLowerHalfOfLast = [&] {
        if (nY < nLowerHalfOfLast)
            nY = static_cast<int16_t>(std::min<int>(nY + 2, nLowerHalfOfLast));
        else
            bNudged = !bNudged;
        m_desktop->MovePointerOver(unEditor, nX, static_cast<int16_t>(nY - (bNudged ? 1 : 0)));
    };
    EXPECT_TRUE(WaitFor([&] {
        moveTowardsLowerHalfOfLast();
        return m_desktop->HasSelectionOwner("XdndSelection");
    })) << "no drag began from ("
        << nX << ", " << nFirst << "), rows of " << nRowHeight;
    // The mark of a drop below the last row lies on its lower edge; one above it, which the list
    // draws while the pointer is still in its upper half, on its upper edge.
    const auto showsDropBelowLast = [&] {
        const Picture_t shown = m_desktop->Grab(unEditor);
        const uint32_t unEnd = std::min(shown.unHeight, unBottom + 2 * nRowHeight + 2);
        for (uint32_t y = unBottom + 1 + nRowHeight / 2; y < unEnd; ++y) {
            for (uint32_t x = 0; x < shown.unWidth; ++x) {
                if (shown.At(x, y) != editor.At(x, y))
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitFor([&] {
        moveTowardsLowerHalfOfLast();
        return nY == nLowerHalfOfLast && showsDropBelowLast();
    })) << "the list did not mark the place of the drop";
    m_desktop->SetButton(1, false);

    m_desktop->TypeKey(XK_Control_L, XK_s);
    const std::vector<std::string> expected{"Messe", "Zwei", "Drei", "Eins"};
    std::optional<std::vector<std::string>> saved;
    EXPECT_TRUE(WaitFor([&] { return (saved = NamesInPlaylistFile(m_sPlaylist)) == expected; }))
        << "the saved order is not the dragged one: " << testing::PrintToString(saved);
    SavePicture(m_desktop->Grab(unEditor), "playlist_editor_dragged");
}

} // namespace
