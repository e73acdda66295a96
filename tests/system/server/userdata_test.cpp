/*
 * Checks that a setting and a play area survive a restart, a kill in the middle of a save, and a
 * settings file that can't be parsed. The fixture stores one known value of each kind, and after
 * the server has gone a new start must give both back. The server has to be stopped or killed
 * before that check, because the check starts it itself.
 */
#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_settings_messages.pb.h"
#include "support/paths/pathsystem.h"
#include "system/server/scriptedsystem.h"
#include "vrcore/files.h"
#include "vrcore/strings.h"

#include <thread>

using namespace support;
using namespace vr;

namespace {

class UserData : public ScriptedSystem {
protected:
    // The padding goes into the "time" text only to make the file large, and nWidth becomes the
    // first number of the play area.
    static CVRMsg_UpdateChaperoneUniverse MakeUniverse(int nId, int nWidth, size_t unPadding = 0) {
        CVRMsg_UpdateChaperoneUniverse request;
        request.set_universe_json(
            FormatString(R"({"universeID": "%d", "play_area": [%d, 2], "time": "%s"})", nId, nWidth,
                         std::string(unPadding, 'x').c_str()));
        return request;
    }

    // The 3 and the 4 stored here are the values that ExpectBothAfterAStart looks for.
    void StoreBoth() {
        SetSetting("my.game", "level", 3);
        ASSERT_TRUE(Server().Request<VRMsg_UpdateChaperoneUniverse>(MakeUniverse(7, 4)).success());
    }

    double ReadLevel() {
        CVRMsg_Settings_GetNumeric request;
        request.set_section("my.game");
        request.set_key("level");
        return Server().Request<VRMsg_Settings_GetNumeric>(request).value();
    }

    void ExpectBothAfterAStart() {
        StartServer();
        CServerConnection client;
        ASSERT_EQ(client.Connect(VRApplication_Overlay), VRInitError_None);
        EXPECT_EQ(ReadLevel(), 3);
        EXPECT_EQ(PathClient_t()
                      .paths.Get<HmdVector2_t>(k_ulRootPathContainer, "/chaperone/play_area")
                      .v[0],
                  4);
    }

    /// Has the server write the file again and again, and kills it halfway through one of them.
    void KillWhileSaving(const std::string& sFile,
                         const std::function<void(CIPCPipe&, int)>& change) {
        CServerConnection writer;
        // Declared after the writer, so it is destroyed first: on every way out, a failed ASSERT
        // included, the thread is told to stop and joined while its connection still exists.
        std::jthread thread([&](std::stop_token stop) {
            for (int nRound = 0; !stop.stop_requested(); ++nRound)
                change(writer.GetPipe(), nRound);
        });
        const os::CDeadline deadline(k_patience);
        // A temporary file beside the target shows that a save is under way, which is the moment
        // to kill.
        while (!CDirIterator(ConfigPath(), sFile + ".*.tmp").Next())
            ASSERT_FALSE(deadline.HasPassed());
        KillServer();
    }

    // 2 << 20 is 2,097,152 bytes, enough to keep each save going long enough to be caught.
    static constexpr size_t k_unBulk = 2 << 20;
    static constexpr uint32_t k_unTimeoutMs = 10000;
};

TEST_F(UserData, SurvivesARestart) {
    StartSystem();
    StoreBoth();
    ASSERT_EQ(StopServer(), 0);
    ExpectBothAfterAStart();
}

TEST_F(UserData, SurvivesAKillDuringSaving) {
    StartSystem();
    StoreBoth();
    // The level has to be on disk before the kill, or its loss would say nothing about the
    // interrupted save.
    ASSERT_TRUE(WaitFor([&] {
        return ReadFile(ConfigPath("lumetra.vrsettings")).find("level") != std::string::npos;
    }));

    KillWhileSaving("lumetra.vrsettings", [](CIPCPipe& pipe, int nRound) {
        CVRMsg_Settings_SetString request;
        request.set_section("my.game");
        request.set_key("bulk");
        // The round number makes each value differ from the last.
        request.set_value(std::to_string(nRound) + std::string(k_unBulk, 'x'));
        SendRequest<VRMsg_Settings_SetString>(pipe, request, k_unTimeoutMs);
    });
    ExpectBothAfterAStart();

    KillWhileSaving("chaperone_info.vrchap", [](CIPCPipe& pipe, int nRound) {
        // Universe 8 takes the changing widths, while the 4 expected afterwards belongs to
        // universe 7.
        SendRequest<VRMsg_UpdateChaperoneUniverse>(pipe, MakeUniverse(8, nRound + 1, k_unBulk),
                                                   k_unTimeoutMs);
    });
    ExpectBothAfterAStart();
}

TEST_F(UserData, ACorruptSettingsFileIsReportedAndKept) {
    // Both braces are left open, so the level of 3 is in the text but must not be read: ReadLevel
    // gives 0.
    constexpr char k_pchCorrupt[] = R"({"my.game": {"level": 3)";
    WriteFile(ConfigPath("lumetra.vrsettings"), k_pchCorrupt);
    StartSystem();
    EXPECT_EQ(ReadLevel(), 0);
    EXPECT_TRUE(WaitForServerLog("lumetra.vrsettings.backup"));
    StoreBoth();
    ASSERT_EQ(StopServer(), 0);

    ExpectBothAfterAStart();
    // The backup still holds the broken text, byte for byte, after new settings were saved and the
    // server started again.
    EXPECT_EQ(ReadFile(ConfigPath("lumetra.vrsettings.backup")), k_pchCorrupt);
}

} // namespace
