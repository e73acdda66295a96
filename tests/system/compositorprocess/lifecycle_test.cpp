/*
 * Starts the compositor as a process of its own and checks how it begins, how it ends, and what it
 * clears away when a client dies. The tests judge it from outside, by its exit code, its log, the
 * shared state block, the headset picture and whether a texture handle still opens.
 * StoppedCompositor tests prepare settings, variables or drivers first and then call StartSystem
 * and StartCompositor themselves, while RunningCompositor tests find both at work.
 * DiesInsideTheLock is run as a child process, so that a test can kill it at a known point.
 */
#include "runningcompositor.h"

#include "os/folders.h"
#include "support/gpu/mutexowner.h"
#include "tandril/blockqueue.h"
#include "vrcore/process.h"

#include <cstring>
#include <filesystem>

using namespace support;
using namespace vr;

namespace {

TEST_F(RunningCompositor, ASecondOneLeavesAtOnceAndTheFirstEndsWhenAsked) {
    EXPECT_EQ(StartProgram({RuntimePath("bin/linux64/scenemixer")}).Wait(), 0);
    // The block must still name the first process, so the second has to leave without marking it
    // as its own.
    EXPECT_EQ(m_state.Lock()->unCompositorProcessId, m_compositor->Id());

    // The image is not given back and the pipe stays open, so one item is still held when the quit
    // arrives. That is the one that the leak summary counts.
    CCompositorPipe pipe;
    pipe.Introduce();
    pipe.NewImage();
    SendOneWay<VRMsg_CompositorQuit>(pipe);
    EXPECT_EQ(m_compositor->Wait(), 0);
    EXPECT_TRUE(WaitForCompositorLog("leak summary 1 items"));
}

TEST_F(RunningCompositor, ItEndsWithAKilledServer) {
    KillServer();
    // Losing the server counts as an orderly end, hence 0 and not an error code.
    EXPECT_EQ(m_compositor->Wait(), 0);
}

TEST_F(StoppedCompositor, WithoutAServerItFailsAndStartsNone) {
    // The exit code is the init error itself. The log text below is the beginning of this longer
    // name, so it matches that too.
    const int nExpected = VRInitError_Init_NoServerForBackgroundApp;
    EXPECT_EQ(StartProgram({RuntimePath("bin/linux64/scenemixer")}).Wait(), nExpected);
    EXPECT_TRUE(WaitForCompositorLog("Failed to start compositor: VRInitError_Init_NoServer"));
}

TEST_F(StoppedCompositor, ItsLoopsAreTracedWhenAsked) {
    // Has to come before the start, because a process gets its environment when it is launched.
    SetVariable("LUMETRA_TRACE_FILE", LogPath("trace"));
    StartSystem();
    StartCompositor();
    // Without an application that submits frames, the scopes of the frame handler would have
    // nothing to record.
    CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    CCompositorPipe pipe;
    pipe.Introduce();
    SendOneWay<VRMsg_CompositorQuit>(pipe);
    // The trace is read only after the process has ended, when it can add nothing more.
    ASSERT_EQ(m_compositor->Wait(), 0);

    // The main loop, the render thread, the one that takes the application's frames and the
    // one that wakes it.
    const std::string sTrace = ReadFile(LogPath("trace"));
    // The last entry stops at the equals sign, since the waiting time that follows it varies.
    for (const char* pchScope :
         {">[CSceneMixer::RunFrame/Connections]", ">[CGraphicsDevice::Present]",
          ">[CNewFrameHandler::AcquireSync]", ">[CSignalThread::WaitUntil] nWaitTimeMs="}) {
        EXPECT_NE(sTrace.find(pchScope), std::string::npos) << pchScope;
    }
}

TEST_F(StoppedCompositor, TheDistortPersonalityShowsTheSceneWithoutASystemLayer) {
    StartSystem();
    StartCompositor({"-PERSONALITY_DISTORT", "--nodistort", "-mirror_x"});
    EXPECT_TRUE(WaitForCompositorLog("Distort starting up"));
    // The missing system layer is logged but not fatal: the scene must still reach both eyes.
    EXPECT_TRUE(WaitForCompositorLog("Failed to start system layer process"));
    const CSceneApp app;
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
}

TEST_F(StoppedCompositor, ARedirectsPlugInGetsFramesAndEventsInTheCompositor) {
    const std::string sDriver = TempPath("redirect");
    // The plug-in is copied so that the manifest written next lands in the temporary folder and
    // not in the build tree.
    std::filesystem::copy(BuildPath("testbin/drivers/redirect"), sDriver,
                          std::filesystem::copy_options::recursive);
    WriteFile(sDriver + "/driver.vrdrivermanifest",
              R"({"name": "redirect", "redirectsDisplay": true, "alwaysActivate": true})");
    AddExternalDriver(sDriver);
    SetSetting("driver_redirect", "enable", true);
    StartSystem();
    StartCompositor();
    ASSERT_TRUE(WaitForCompositorLog("redirect: has a frame and a buffer"));

    // Under one lock, which a thread may take again, so that the plug-in finds both together.
    CEventRingWriter events;
    ASSERT_TRUE(events.Init());
    // Were the lock dropped between the two writes, the compositor could read the first event
    // alone, and the case of two waiting events would not be tested.
    if (const auto pRing = events.GetBlock().Lock()) {
        for (const EVREventType eType : {VREvent_Compositor_HDCPError, VREvent_StatusUpdate})
            events.Write({.eType = eType, .data = {.unStatus = 1}});
    }
    EXPECT_TRUE(WaitForCompositorLog("Failed to convert event of type VREvent_StatusUpdate"));
    // The same type of event arrives when it is written by itself, so the failure above is not due
    // to the type alone.
    events.Write({.eType = VREvent_StatusUpdate, .data = {.unStatus = 2}});
    EXPECT_TRUE(WaitForCompositorLog("redirect: status 2"));

    m_compositor->Signal(os::ESignal::Terminate);
    EXPECT_TRUE(WaitForCompositorLog("redirect: cleaned up"));
    // Looked for last, after the clean-up is logged: while the plug-in was still at work, the
    // missing line might merely have been late.
    EXPECT_EQ(ReadFile(LogPath("scenemixer.txt")).find("redirect: status 1"), std::string::npos);
}

TEST_F(RunningCompositor, GpuProfilingInstallsTheTraceManifest) {
    // Set while the compositor runs, so it has to notice the change without a restart.
    SetSetting("perfcheck", "GPUProfiling", true);
    ASSERT_TRUE(WaitForCompositorLog("Initialized GPU profiling"));
    const std::string sManifest =
        ReadFile(os::GetDataFolder() + "/lumetra/tracing/LumetraETWProvider.man");
    // The closing brackets belong to the text searched for, so the path must end right after the
    // program's name.
    EXPECT_NE(sManifest.find("bin/linux64/scenemixer]]"), sManifest.npos);
}

TEST_F(StoppedCompositor, RoomLinesAskedForWithoutTheirQueueAreLoggedAndFramesGoOn) {
    SetSetting("lumetra", "renderRoomViewGeo", true);
    StartSystem();
    StartCompositor();
    // The error number is built from the enum, so the expected line follows if the enum's values
    // change.
    EXPECT_TRUE(WaitForCompositorLog("Failed to connect to block queue /quarn/roomviewgeo (" +
                                     std::to_string(BlockQueueError_NotFound) + ")"));
    CSceneApp app;
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
}

TEST_F(RunningCompositor, AKilledApplicationIsClearedAwayAndTheNextOneShows) {
    // The clearing must work whichever of the two commands the application carried out last before
    // its death.
    for (const char* pchLastCommand : {"resume", "halfstep"}) {
        SCOPED_TRACE(pchLastCommand);
        CSceneApp app;
        ASSERT_TRUE(WaitForEyes(k_red, k_green));
        // Noted while the application lives, because the handle is needed after the kill to see
        // that the texture is really gone.
        const SharedTextureHandle_t ulTexture = m_state.Lock()->submitSlots[0].textures[0];
        ASSERT_TRUE(TextureExists(ulTexture));

        app.Send(pchLastCommand);
        const uint32_t unPid = app.Process().Id();
        app.Process().Kill();
        // The process id ties the event to this round's application, and bConnectionLost must be
        // set as well, so a disconnection without it does not count.
        EXPECT_TRUE(Server().WaitForEvent([&](const VREventRecord_t& event) {
            return event.eType == VREvent_SceneAppPipeDisconnected &&
                   event.data.process.unPid == unPid && event.data.process.bConnectionLost;
        }));
        EXPECT_TRUE(WaitForCompositorLog("Cumulative stats for pid: " + std::to_string(unPid)));
        EXPECT_TRUE(WaitForEyes(k_black, k_black));
        EXPECT_TRUE(WaitFor([&] { return !TextureExists(ulTexture); }));
    }
    // The first three numbers colour the left eye and the last three the right: 0 0 255 is blue,
    // 255 255 255 white. They differ from the red and green before, so an old frame cannot pass
    // for a new one.
    const CSceneApp next({"colors 0 0 255 255 255 255"});
    EXPECT_TRUE(WaitForEyes(k_blue, k_white));
}

CHILD_PROCESS(DiesInsideTheLock) {
    CCompositorPipe pipe;
    pipe.Introduce();
    const SharedTextureHandle_t ulImage = pipe.NewImage();

    CSharedBlock<CompositorSharedState_t> state;
    state.Init();
    const auto pState = state.Lock();
    // Claims the scene focus and forced reprojection for itself, which gives the compositor
    // something to undo for a dead process.
    pState->unSceneFocusProcessId = pState->unForceInterleavedOnProcessId = ProcessGetCurrentId();
    pState->unStateFlags |= CompositorState_SceneFocusCaptured | CompositorState_NewFrame;
    // Far beyond the few slots there are, so using it as an index unchecked would read outside the
    // array.
    pState->unSubmitSlotIndex = 0x7FFFFFFF;
    pState->eTrackingSpace = ETrackingUniverseOrigin(77);
    for (SharedTextureSet_t& set : pState->eyeSubmit.textureSets)
        std::memset(&set, 0x7F, sizeof(set));
    std::memset(&pState->submitSlots, 0x7F, sizeof(pState->submitSlots));
    // The fill leaves 0x7F in these flags, which is no valid bool. Set to false, they also present
    // both slots as frames still to be taken.
    pState->submitSlots[0].bConsumed = pState->submitSlots[1].bConsumed = false;
    // Sent last, when all the values are written. pState keeps the lock until the function
    // returns, so a kill during HearParent strikes inside it.
    TellParent(std::to_string(ulImage));
    HearParent();
    return 0;
}

TEST_F(RunningCompositor, AnApplicationKilledInsideTheLockLeavesNothingBehind) {
    CChildProcess child = StartChild("DiesInsideTheLock");
    // Reading the line also waits for the child to have filled the block and to be holding the
    // lock.
    const SharedTextureHandle_t ulImage = std::stoull(child.ReadLine().value());
    child.Kill();

    EXPECT_TRUE(WaitForCompositorLog("Clearing forced interleaved reprojection on"));
    EXPECT_FALSE(TextureExists(ulImage));
    EXPECT_EQ(m_state.Lock()->unSceneFocusProcessId, 0u);
    const CSceneApp next;
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
}

TEST_F(RunningCompositor, AnApplicationKilledHoldingTheKeyedMutexIsClearedAway) {
    std::optional<CSceneApp> app(std::in_place, Arguments{"api gpu"});
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    app->Send("pause");
    const auto hSync = static_cast<gpu::SharedHandle_t>(m_state.Lock()->ulSyncTexture);
    ASSERT_TRUE(TextureExists(hSync));
    // The test's own reference keeps the texture, and with it the mutex, open after the
    // application and the compositor have let go of theirs.
    const gpu::CRef<gpu::ITexture> pSync = m_pDevice->OpenSharedTexture(hSync);
    gpu::IKeyedMutex& mutex = *pSync->GetKeyedMutex();

    // Between its frames the application holds the mutex, but only once the compositor has let go
    // of the last one: until then the application's acquire is still under way, and a kill would
    // leave the mutex free.
    const uint32_t unPid = app->Process().Id();
    ASSERT_TRUE(WaitFor([&] { return FindMutexOwner(hSync) == unPid; }));
    app->Process().Kill();
    app.reset();

    EXPECT_TRUE(WaitForEyes(k_black, k_black));
    const CSceneApp next({"api gpu", "colors 0 0 255 255 255 255"});
    EXPECT_TRUE(WaitForEyes(k_blue, k_white));
    // Abandoned, rather than a plain success, proves that the kill did catch the application
    // holding the mutex.
    EXPECT_EQ(mutex.AcquireSync(0, k_patience), gpu::EResult::Abandoned);
}

TEST_F(RunningCompositor, TheFocusReturnsToTheApplicationThatHadItBefore) {
    CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    std::optional<CCompositorPipe> usurper(std::in_place);
    usurper->Introduce();
    // Written straight into the block, past the usual way of capturing focus. Closing the pipe
    // then makes the focus holder a lost client, and the compositor has to choose another.
    m_state.Lock()->unSceneFocusProcessId = ProcessGetCurrentId();
    usurper.reset();

    ASSERT_TRUE(WaitForCompositorLog("Somehow we changed scene focus to " +
                                     std::to_string(app.Process().Id())));
    // New colours show that frames are being taken from the application again, and not just that
    // its last picture stayed.
    app.Send("colors 0 0 255 255 255 255");
    EXPECT_TRUE(WaitForEyes(k_blue, k_white));
}

TEST_F(RunningCompositor, AnApplicationGoesOnWhenTheCompositorIsKilled) {
    CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    m_compositor->Kill();
    // Frames must keep coming after the kill, so the application may not block on a compositor
    // that no longer answers.
    EXPECT_TRUE(app.WaitForFrames(5));
    EXPECT_EQ(app.Quit(), 0);
}

} // namespace
