// The audio controller's session with the headset audio service's stand-in, a process of its own:
// a session begins and ends on separate connections, and a service that hangs does not hold up
// the controller's end.

#include "statuspanel/audio/audiocontroller.h"

#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace support;

CChildProcess StartService(Arguments switches) {
    switches.insert(switches.begin(), BuildPath("testbin/vendor/headsetaudio/headsetaudio"));
    CChildProcess service = StartProgram(std::move(switches));
    EXPECT_TRUE(service.WaitForLine("listening"));
    return service;
}

// One test: a service that hung has its client cut off for good, as at the program's end.
TEST(AudioController, EndsItsSessionAndDoesNotWaitOnAServiceThatHangs) {
    int nArgc = 1;
    char rchName[] = "statuspanel";
    char* rgpchArgv[] = {rchName, nullptr};
    QCoreApplication application(nArgc, rgpchArgv);
    CPrivateFolders folders;
    {
        CChildProcess service = StartService({});
        CQAudioController controller;
        std::atomic<int> nReported = -1;
        QObject::connect(&controller, &CQAudioController::SetPlaybackVolumeGainStatus,
                         [&](bool bEnabled) { nReported = bEnabled; });
        emit controller.DoInit();
        EXPECT_TRUE(service.WaitForLine("1 CMD=Initize;"));
        emit controller.SetPlaybackVolumeGainStatus(true);
        EXPECT_TRUE(service.WaitForLine("2 CMD=SetPlaybackVolumeGainStatus;Status=Enable;"));
        emit controller.RequestPlaybackVolumeGainStatus();
        EXPECT_TRUE(service.WaitForLine("3 CMD=GetPlaybackVolumeGainStatus;"));
        // The answer comes back as the controller's own signal, on the GUI thread.
        EXPECT_TRUE(WaitFor([&] {
            QCoreApplication::processEvents();
            return nReported == 1;
        })) << "the service's gain reached the controller";
        controller.Shutdown();
        EXPECT_TRUE(service.WaitForLine("CMD=Destroy;"));
    }
    {
        CChildProcess service = StartService({"--hang"});
        CQAudioController controller;
        emit controller.DoInit();
        ASSERT_TRUE(service.WaitForLine("1 CMD=Initize;"));
        const os::CDeadline bound(std::chrono::seconds(10));
        controller.Shutdown();
        EXPECT_FALSE(bound.HasPassed()) << "the end waited on the hung service";
    }
}

} // namespace
