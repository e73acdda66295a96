// The status app and the headset audio service's stand-in, each a process of its own: the app
// begins a session once the system is up, sets the gain as the settings say and ends the session
// as it quits; a service that hangs does not keep it from quitting.

#include "statuspanelinstance.h"

#include "support/waitfor.h"

namespace {

using namespace support;

class HeadsetAudioSession : public StatusPanelInstance {
protected:
    HeadsetAudioSession() {
        WriteFile(m_folders.ConfigPath("lumetra.vrsettings"),
                  R"({"audio": {"viveHDMIGain": true}})");
    }

    CChildProcess StartService(Arguments switches = {}) {
        switches.insert(switches.begin(), BuildPath("testbin/vendor/headsetaudio/headsetaudio"));
        CChildProcess service = StartProgram(std::move(switches));
        EXPECT_TRUE(service.WaitForLine("listening"));
        return service;
    }
};

TEST_F(HeadsetAudioSession, BeginsSetsTheGainAndEndsOnConnectionsOfTheirOwn) {
    CChildProcess service = StartService();
    StartFirst();
    ASSERT_TRUE(WaitForLog("[Audio] Audio init"));
    EXPECT_TRUE(service.WaitForLine("1 CMD=Initize;"));
    EXPECT_TRUE(service.WaitForLine("2 CMD=SetPlaybackVolumeGainStatus;Status=Enable;"));
    EXPECT_EQ(StopFirst(), 0);
    EXPECT_TRUE(WaitForLog("[Audio] Audio shutdown!"));
    EXPECT_TRUE(service.WaitForLine("3 CMD=Destroy;"));
}

TEST_F(HeadsetAudioSession, AServiceThatHangsDoesNotKeepTheAppFromQuitting) {
    CChildProcess service = StartService({"--hang"});
    StartFirst();
    ASSERT_TRUE(service.WaitForLine("1 CMD=Initize;"));
    // The session's request never gets its answer; the app ends all the same.
    EXPECT_EQ(StopFirst(), 0);
    EXPECT_TRUE(WaitForLog("[Audio] Audio shutdown!"));
}

} // namespace
