// A playlist that the status app was started with runs its demo as a real child process: the
// placecard shows in the headset during the preroll, the demo gets its arguments and environment,
// plays into the sound server at the entry's volume, and is closed when its time is up; the
// master volume comes back when the playlist ends. The editor that was open at the last exit opens
// again, edits the playlist and saves it to the file that the player then runs.

#include "desktopstatuspanel.h"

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
        if (!FileExists("/usr/bin/pulseaudio") || !FileExists("/usr/bin/paplay"))
            GTEST_SKIP() << "scripts/packages-ci.txt installs pulseaudio";
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
        const std::string sSocket = m_folders.TempPath("pulse");
        m_folders.SetVariable("PULSE_SERVER", "unix:" + sSocket);
        m_soundServer.emplace(
            StartProgram({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                          "--log-target=null", "-L", "module-null-sink sink_name=speakers", "-L",
                          "module-native-protocol-unix auth-anonymous=1 socket=" + sSocket}));
        ASSERT_TRUE(WaitFor([&] { return FileExists(sSocket); }));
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

    static int MasterPercent() {
        std::smatch match;
        const std::string sVolume = Pactl("get-sink-volume speakers");
        if (!std::regex_search(sVolume, match, std::regex(R"re((\d+)%)re")))
            return -1;
        return std::stoi(match[1].str());
    }

    std::optional<CChildProcess> m_soundServer;
};

bool ShowsPlacecard(const HeadsetPicture_t& picture) {
    return picture.AtEye(0).IsNear(k_placecardMagenta, 24) &&
           picture.AtEye(1).IsNear(k_placecardMagenta, 24);
}

TEST_F(PlaylistOnADesktop, AStartedPlaylistRunsItsDemoWithItsPlacecardVolumeAndEnvironment) {
    const std::string sFolder = m_folders.TempPath("demo");
    std::filesystem::create_directories(sFolder);
    QImage placecard(1920, 1080, QImage::Format_RGB32);
    placecard.fill(QColor(0xff, 0x00, 0xff));
    ASSERT_TRUE(placecard.save(QString::fromStdString(sFolder + "/placecard.png")));
    // The demo tells what it was given, then plays silence into the sound server as itself.
    const std::string sDemo = sFolder + "/demo.sh";
    WriteFile(sDemo, "#!/bin/sh\n"
                     "printf '%s\\n' \"$#\" \"$@\" > arguments.txt\n"
                     "env > environment.txt\n"
                     "echo $$ > pid.txt\n"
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
               "durationInSeconds": 3, "waitForNext": false,
               "prerollPlacecardPath": ")" +
                             sFolder + R"(/placecard.png", "prerollPlacecardEnabled": true,
               "prerollInSeconds": 2, "postrollInSeconds": 1, "volumeInPercent": 40,
               "overrideVolume": true}]
})");
    Pactl("set-sink-volume speakers 60%");

    StartStatusPanel({"-playlist", sPlaylist});
    ASSERT_TRUE(WaitForLog("Loaded playlist " + sPlaylist));
    ASSERT_TRUE(SendLink("statuspanel://play/next"));

    EXPECT_TRUE(WaitForHeadsetPicture(ShowsPlacecard)) << "the placecard did not show";
    ASSERT_TRUE(WaitFor([&] { return FileExists(sFolder + "/pid.txt"); }));
    EXPECT_TRUE(WaitForHeadsetPicture([](const auto& picture) { return !ShowsPlacecard(picture); }))
        << "the placecard stayed while the demo ran";
    EXPECT_EQ(ReadFile(sFolder + "/arguments.txt"), "3\na\n\nb\n");
    const std::string sEnvironment = ReadFile(sFolder + "/environment.txt");
    for (const auto& [pchVariable, bSet] :
         {std::pair("\nA=1\n", true), {"\nD=4\n", true}, {"\nB=", false}, {"\nC=", false}})
        EXPECT_EQ(sEnvironment.find(pchVariable) != std::string::npos, bSet) << pchVariable;

    const auto unDemo = static_cast<uint32_t>(std::stoul(ReadFile(sFolder + "/pid.txt")));
    std::optional<int> nVolume;
    EXPECT_TRUE(WaitFor([&] { return (nVolume = SinkInputPercent(unDemo)) == 40; }))
        << "the demo's stream plays at " << nVolume.value_or(-1) << "%";
    Pactl("set-sink-volume speakers 20%");

    // Duration 3 and postroll 1: the demo is closed, the playlist ends and the volume is back.
    EXPECT_TRUE(WaitFor([&] { return !os::CProcess::Open(unDemo); })) << "the demo still runs";
    EXPECT_TRUE(WaitFor([&] { return MasterPercent() == 60; })) << MasterPercent() << "%";

    m_statusPanel->Signal(os::ESignal::Terminate);
    EXPECT_EQ(m_statusPanel->Wait(os::CDeadline(std::chrono::seconds(5) * os::k_nBuildSlowdown)), 0)
        << "the status app did not quit in time";
}

using EditorOnADesktop = StatusPanelOnADesktop;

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
    const std::string sFolder = m_folders.TempPath("editor");
    std::filesystem::create_directories(sFolder);
    const std::string sPlaylist = sFolder + "/p.vrpl";
    std::string sEntries;
    for (const char* pchName : {"Eins", "Zwei"})
        sEntries += std::string(sEntries.empty() ? "" : ",") +
                    R"({"enabled": true, "entryName": ")" + pchName +
                    R"(", "executablePath": "/bin/true", "arguments": "", "environment": "",
                        "prerollPlacecardPath": "", "durationInSeconds": 5})";
    WriteFile(sPlaylist, R"({"version": 1, "jsonid": "vrplaylist",
        "global": {"playlistName": "Messe", "environment": "", "workingDirectory": ""},
        "entries": [)" + sEntries +
                             "]}");
    const std::string sSettings = m_folders.HomePath(".config/Kestrum/statuspanel.conf");
    WriteFile(sSettings, "[playlisteditor]\nvisible=true\n");

    StartStatusPanel({"-playlist", sPlaylist});
    const auto [unEditor, editor] = WaitForWindow("Playlist Editor");
    ASSERT_NE(unEditor, 0u);
    SavePicture(editor, "playlist_editor");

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

} // namespace
