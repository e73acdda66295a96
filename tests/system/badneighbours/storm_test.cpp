// A storm of random writes into each shared block and mutex record of a running system while an
// OpenXR application draws: no pose handed out as valid is wrong, the application keeps its focus,
// and its frames come back onto the headset soon after.

#include "os/files.h"
#include "os/runfolder.h"
#include "os/sharedmemory.h"
#include "support/headset/headsetpicture.h"
#include "support/system/runningsystem.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/sharedstate/applicationsstate.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcommon/sharedstate/trackingstate.h"
#include "vrcore/strings.h"

#include <cinttypes>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

using namespace support;

namespace {

/// How long each block is written over.
constexpr auto k_stormLength = std::chrono::seconds(2);
/// How soon the application's frames are on the headset again after a storm.
constexpr os::Duration k_backWithin = std::chrono::seconds(5) * os::k_nBuildSlowdown;
constexpr int k_nLeastPoseReads = 10000;

/// The state blocks of the system and the records of their mutexes, by name.
std::vector<std::string> ListNamedBlocks() {
    constexpr std::string_view k_svExtension = ".shared";
    std::vector<std::string> names;
    for (const char* pchPattern : {"VR_*State*.shared", "VR_*Mutex*.shared"}) {
        const auto files = os::ListFolder(*os::GetRunFolder(), pchPattern);
        for (const std::string& sFile : files ? *files : std::vector<std::string>{})
            names.push_back(sFile.substr(0, sFile.size() - k_svExtension.size()));
    }
    return names;
}

/// Bytes of any value at any place, as a stray pointer of another process leaves them.
void Storm(const os::CSharedMemory& block, std::mt19937& random) {
    const std::span bytes = block.Bytes();
    const auto end = std::chrono::steady_clock::now() + k_stormLength;
    while (std::chrono::steady_clock::now() < end) {
        for (int n = 0; n < 64; ++n) {
            const size_t unAt = random() % bytes.size();
            const size_t unLength = std::min<size_t>(1 + random() % 16, bytes.size() - unAt);
            for (std::byte& b : bytes.subspan(unAt, unLength))
                b = std::byte(random());
        }
        std::this_thread::yield();
    }
}

/// Finite, and a rotation with a translation: what any pose handed out as valid must be.
bool IsRightPose(const vr::TrackedDevicePose_t& pose) {
    const auto& m = pose.xfDeviceToAbsoluteTracking.m;
    for (const auto& row : m) {
        if (!std::ranges::all_of(row, [](float f) { return std::isfinite(f); }))
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float flDot = m[0][i] * m[0][j] + m[1][i] * m[1][j] + m[2][i] * m[2][j];
            if (std::abs(flDot - (i == j ? 1.0f : 0.0f)) > 1e-2f)
                return false;
        }
    }
    return std::ranges::all_of(pose.vVelocity.v, [](float f) { return std::isfinite(f); }) &&
           std::ranges::all_of(pose.vAngularVelocity.v, [](float f) { return std::isfinite(f); });
}

/// Reads every device's pose as an application does, over and over, and counts the valid ones
/// that are wrong.
class CPoseReader {
public:
    CPoseReader() {
        m_thread = std::jthread([this](std::stop_token stop) {
            std::array<vr::TrackedDevicePose_t, vr::k_unMaxTrackedDeviceCount> poses;
            while (!stop.stop_requested()) {
                vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0,
                                                                poses.data(), poses.size());
                for (const vr::TrackedDevicePose_t& pose : poses)
                    m_nWrong += pose.bPoseIsValid && !IsRightPose(pose);
                ++m_nReads;
            }
        });
    }

    int Reads() const { return m_nReads; }
    int Wrong() const { return m_nWrong; }

private:
    std::atomic<int> m_nReads = 0;
    std::atomic<int> m_nWrong = 0;
    std::jthread m_thread;
};

/// The pixels of hello_xr's blue cubes ahead, in the left eye.
int CountCubePixels(const Picture_t& picture) {
    const uint32_t unEyeWidth = picture.unWidth / 2;
    int nPixels = 0;
    for (uint32_t y = picture.unHeight * 2 / 5; y < picture.unHeight * 3 / 5; ++y) {
        for (uint32_t x = unEyeWidth * 3 / 10; x < unEyeWidth * 7 / 10; ++x)
            nPixels += picture.At(x, y).IsNear(k_blue, 40);
    }
    return nPixels;
}

/// Whether hello_xr's cubes of both hands, low on either side, are in the left eye.
bool AreHandCubesShown(const Picture_t& picture) {
    const uint32_t unEyeWidth = picture.unWidth / 2;
    const auto countIn = [&](uint32_t unFromX, uint32_t unToX) {
        int nPixels = 0;
        for (uint32_t y = picture.unHeight * 13 / 20; y < picture.unHeight * 7 / 8; ++y) {
            for (uint32_t x = unEyeWidth * unFromX / 20; x < unEyeWidth * unToX / 20; ++x)
                nPixels += picture.At(x, y).IsNear(k_green, 60);
        }
        return nPixels;
    };
    return countIn(3, 8) > 0 && countIn(13, 18) > 0;
}

/// Both hello_xr's cubes ahead and those of the hands: its head and hands are where the system
/// has them.
bool IsApplicationSceneShown(const Picture_t& picture) {
    return CountCubePixels(picture) > 0 && AreHandCubesShown(picture);
}

/// The applications that a client finds listed, each with its process.
std::vector<std::pair<std::string, uint32_t>> ListApplications() {
    std::vector<std::pair<std::string, uint32_t>> applications;
    const uint32_t unCount = vr::VRApplications()->GetApplicationRecordCount();
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex) {
        char key[vr::k_unMaxApplicationKeyLength] = {};
        if (vr::VRApplications()->GetApplicationKeyAtIndex(unIndex, key, sizeof(key)) !=
            vr::VRApplicationError_None)
            return {}; // The list changed under the count.
        applications.emplace_back(key, vr::VRApplications()->GetProcessIdForApplication(key));
    }
    return applications;
}

/// The simulated headset and its two controllers, as an application finds them: of their
/// classes, and tracked.
bool AreDevicesAsStarted() {
    constexpr vr::ETrackedDeviceClass k_classes[] = {vr::TrackedDeviceClass_HMD,
                                                     vr::TrackedDeviceClass_Controller,
                                                     vr::TrackedDeviceClass_Controller};
    std::array<vr::TrackedDevicePose_t, std::size(k_classes)> poses;
    vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses.data(),
                                                    poses.size());
    for (vr::TrackedDeviceIndex_t unDevice = 0; unDevice < poses.size(); ++unDevice) {
        if (vr::VRSystem()->GetTrackedDeviceClass(unDevice) != k_classes[unDevice] ||
            !poses[unDevice].bPoseIsValid)
            return false;
    }
    return true;
}

class Storms : public RunningSystem {
protected:
    static CChildProcess StartHelloXr() {
        return StartStockProgram(
            // Its lines come as it writes them, and not only at its end.
            {.arguments = {"stdbuf", "-oL", "hello_xr", "-g", "Vulkan2"},
             .environment = {{"XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json")}}});
    }

    /// hello_xr once it has the focus and the headset shows its scene, with the compositor's block
    /// that another process may write over.
    static void StartShownHelloXr(std::optional<CChildProcess>& program,
                                  CSharedBlock<CompositorSharedState_t>& compositor) {
        program.emplace(StartHelloXr());
        ASSERT_TRUE(program->WaitForLine("XR_SESSION_STATE_FOCUSED"));
        ASSERT_TRUE(WaitForHeadsetPicture(IsApplicationSceneShown));
        ASSERT_TRUE(compositor.Init());
    }

    /// How the application ended, from what it wrote last: a sanitizer's report, a crash dump's
    /// note, or nothing at all.
    static std::string DescribeEnd(CChildProcess& program) {
        const std::optional<int> status = program.Wait(std::chrono::seconds(5));
        return FormatString("hello_xr ended with status %d, writing last:\n", status.value_or(-1)) +
               program.ReadAll(std::chrono::seconds(5));
    }

    /// Where a failure needs to tell which side of the frame handoff stopped.
    std::string DescribeHandoff() {
        CSharedBlock<CompositorSharedState_t> block;
        if (!block.Init())
            return "no block";
        const auto pState = block.Lock();
        const CompositorSharedState_t& state = *pState;
        return FormatString(
                   "compositor %u, focus %u, state flags %#x, mode flags %#x, next frame %u, "
                   "presented frame %u, vsync %u/%u, fence %" PRIx64 " %" PRIu64 "/%" PRIu64
                   ", slot index %u, suspending %u",
                   state.unCompositorProcessId, state.unSceneFocusProcessId, state.unStateFlags,
                   state.unModeFlags, state.unNextFrameId, state.unPresentedFrameId,
                   state.unPresentedVsyncId, state.unCurrentVsyncId, state.ulPresentFence,
                   state.ulPresentFenceTarget, state.ulPresentFenceSignalled,
                   state.unSubmitSlotIndex, state.unSuspendingProcessId) +
               DescribeSceneFade();
    }

    /// How far the scene is faded out, which dims the application's frames, and where to.
    static std::string DescribeSceneFade() {
        CSharedBlock<SystemLayerSharedState_t> block;
        if (!block.Init())
            return ", no system layer block";
        const auto pState = block.Lock();
        return FormatString(", scene faded out %g toward %g", pState->flSceneFade,
                            pState->flSceneFadeTarget);
    }

    /// Where a failure needs to tell why the play area's walls show: whether a client holds them,
    /// and how far each shows.
    static std::string DescribeBounds() {
        CSharedBlock<SystemLayerSharedState_t> block;
        if (!block.Init())
            return "no system layer block";
        const auto pState = block.Lock();
        std::string sAlphas;
        const uint32_t unCount =
            std::min<uint32_t>(pState->unBoundsAlphaCount, pState->flBoundsAlpha.size());
        for (uint32_t unElement = 0; unElement < unCount; ++unElement)
            sAlphas += FormatString(" %g", pState->flBoundsAlpha[unElement]);
        return FormatString("forced %d (byte %u), shown %u, alphas%s",
                            pState->AreBoundsForcedVisible(), pState->bForceBoundsVisible.ubValue,
                            pState->bBoundsVisible.ubValue, sAlphas.c_str());
    }

    /// Where a failure needs to tell what the application was given of the head: its pose at the
    /// next frame's time, and the origins of the seated and standing spaces. The headset's picture
    /// is kept beside it.
    static std::string DescribeHead(const std::string& sBlock) {
        if (const auto shown = GetHeadsetPicture())
            SavePicture(*shown, "storm-" + sBlock);
        const auto describe = [](const vr::HmdMatrix34_t& m) {
            return FormatString("at %g %g %g facing %g %g %g", m.m[0][3], m.m[1][3], m.m[2][3],
                                -m.m[0][2], -m.m[1][2], -m.m[2][2]);
        };
        std::string sHead;
        for (const auto eOrigin : {vr::TrackingUniverseRaw, vr::TrackingUniverseSeated}) {
            vr::TrackedDevicePose_t head{};
            vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(eOrigin, 0.02f, &head, 1);
            sHead +=
                FormatString("head in %d %s%s; ", eOrigin, head.bPoseIsValid ? "" : "(invalid) ",
                             describe(head.xfDeviceToAbsoluteTracking).c_str());
        }
        return sHead + "seated zero " +
               describe(vr::VRSystem()->GetSeatedZeroPoseToStandingAbsoluteTrackingPose()) +
               ", raw zero " +
               describe(vr::VRSystem()->GetRawZeroPoseToStandingAbsoluteTrackingPose());
    }
};

TEST_F(Storms, AnApplicationRunsOnThroughWritesIntoEveryBlockAndNoWrongPoseIsValid) {
    CChildProcess program = StartHelloXr();
    ASSERT_TRUE(program.WaitForLine("XR_SESSION_STATE_FOCUSED"));
    ASSERT_TRUE(WaitForHeadsetPicture(IsApplicationSceneShown));
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
    // The head stands in the middle of the play area, far from its walls.
    ASSERT_TRUE(WaitFor([] { return !vr::VRChaperone()->GetBoundsVisible(); }));

    const uint32_t unSeed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(unSeed));
    std::mt19937 random(unSeed);
    const std::vector<std::string> blocks = ListNamedBlocks();
    ASSERT_GT(blocks.size(), 10u);
    const auto listed = ListApplications();
    ASSERT_FALSE(listed.empty());
    const bool bOnDesktop = vr::VRSystem()->IsDisplayOnDesktop();
    ASSERT_TRUE(AreDevicesAsStarted());
    CPoseReader reader;
    for (const std::string& sBlock : blocks) {
        SCOPED_TRACE(sBlock);
        const auto block = os::CSharedMemory::Open(sBlock);
        if (!block)
            continue; // Gone with its last holder since the list was made.
        Storm(*block, random);
        EXPECT_EQ(reader.Wrong(), 0);
        ASSERT_FALSE(program.HasExited()) << DescribeEnd(program);
        EXPECT_TRUE(WaitForHeadsetPicture(IsApplicationSceneShown, nullptr, k_backWithin))
            << "the application's frames, with its head and hands where they are, did not come "
               "back: "
            << DescribeHandoff() << "; " << DescribeHead(sBlock);
        ASSERT_FALSE(program.HasExited()) << DescribeEnd(program);
        EXPECT_TRUE(WaitFor([&] { return ListApplications() == listed; }, k_backWithin))
            << "the application list did not come back";
        EXPECT_TRUE(WaitFor([&] { return vr::VRSystem()->IsDisplayOnDesktop() == bOnDesktop; },
                            k_backWithin))
            << "where the display is did not come back";
        EXPECT_TRUE(WaitFor([] { return !vr::VRChaperone()->GetBoundsVisible(); }, k_backWithin))
            << "the play area's walls stayed in sight: " << DescribeBounds();
        // A keyboard that nobody showed would hold the controllers' poses back.
        EXPECT_TRUE(WaitFor(AreDevicesAsStarted, k_backWithin))
            << "the devices' classes or poses did not come back";
        // Any change of its session's state is a line of its output.
        while (const auto sLine = program.ReadLine(os::CDeadline::AtTicks(0)))
            EXPECT_THAT(*sLine, testing::Not(testing::HasSubstr("XR_SESSION_STATE_")));
        EXPECT_EQ(reader.Wrong(), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return reader.Reads() >= k_nLeastPoseReads; }));
    EXPECT_EQ(reader.Wrong(), 0);
    EXPECT_FALSE(ServerProcess().HasExited());
}

// A process id that another process wrote as the holder of the scene focus, with or without the
// mark of a capture, is of no client of the compositor: the application takes its focus back, and
// its frames are on the headset again.
TEST_F(Storms, AnApplicationTakesItsFocusBackFromAProcessIdWrittenInItsPlace) {
    std::optional<CChildProcess> program;
    CSharedBlock<CompositorSharedState_t> compositor;
    ASSERT_NO_FATAL_FAILURE(StartShownHelloXr(program, compositor));
    const auto readFocus = [&] { return compositor.Lock()->unSceneFocusProcessId; };
    ASSERT_EQ(readFocus(), program->Id());

    constexpr uint32_t k_unNoClient = 905969666;
    for (const bool bMarkedCaptured : {false, true}) {
        SCOPED_TRACE(bMarkedCaptured ? "marked as captured" : "alone");
        CompositorSharedState_t& state = *compositor.GetUnlocked();
        state.unSceneFocusProcessId = k_unNoClient;
        if (bMarkedCaptured)
            state.unStateFlags |= CompositorState_SceneFocusCaptured;
        EXPECT_TRUE(WaitFor([&] { return readFocus() == program->Id(); }, k_backWithin))
            << "the focus stayed with " << readFocus();
        EXPECT_TRUE(WaitForHeadsetPicture(IsApplicationSceneShown, nullptr, k_backWithin))
            << DescribeHandoff();
    }
    ASSERT_FALSE(program->HasExited()) << DescribeEnd(*program);
    while (const auto sLine = program->ReadLine(os::CDeadline::AtTicks(0)))
        EXPECT_THAT(*sLine, testing::Not(testing::HasSubstr("XR_SESSION_STATE_")));
}

// The pose space that the application chose comes back after another process wrote over it, with
// a value that is no space or with another space, and the headset shows the application's scene
// where it placed it.
TEST_F(Storms, TheApplicationsPoseSpaceComesBackAfterAnotherProcessWroteItOver) {
    std::optional<CChildProcess> program;
    CSharedBlock<CompositorSharedState_t> compositor;
    ASSERT_NO_FATAL_FAILURE(StartShownHelloXr(program, compositor));
    const auto readSpace = [&] { return compositor.Lock()->eTrackingSpace; };
    const vr::ETrackingUniverseOrigin eChosen = readSpace();

    const vr::ETrackingUniverseOrigin eOther = eChosen == vr::TrackingUniverseSeated
                                                   ? vr::TrackingUniverseStanding
                                                   : vr::TrackingUniverseSeated;
    for (const auto eWritten : {static_cast<vr::ETrackingUniverseOrigin>(7), eOther}) {
        SCOPED_TRACE(eWritten);
        compositor.GetUnlocked()->eTrackingSpace = eWritten;
        EXPECT_TRUE(WaitFor([&] { return readSpace() == eChosen; }, k_backWithin))
            << "the space stayed " << readSpace();
        EXPECT_TRUE(WaitForHeadsetPicture(IsApplicationSceneShown, nullptr, k_backWithin))
            << DescribeHandoff();
    }
}

// An application that takes the focus again while its scene fades in, as after another process
// wrote the focus over, has its scene fade in all the way: its frames come all along, so that no
// frame missed would fade it in afterwards.
TEST_F(Storms, TheSceneFadesInWhollyWhereItsApplicationTakesTheFocusAgainMidway) {
    CChildProcess program = StartHelloXr();
    ASSERT_TRUE(program.WaitForLine("XR_SESSION_STATE_FOCUSED"));
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
    vr::ISceneMixer& mixer = *vr::SceneMixer();
    ASSERT_TRUE(WaitFor([&] { return mixer.GetGridAlpha() == 0; }));
    mixer.StartGridFade(0, true);
    ASSERT_TRUE(WaitFor([&] { return mixer.GetGridAlpha() == 1; }));

    CSharedBlock<CompositorSharedState_t> compositor;
    ASSERT_TRUE(compositor.Init());
    mixer.StartGridFade(k_stormLength.count(), false);
    ASSERT_TRUE(WaitFor([&] { return mixer.GetGridAlpha() < 1; }));
    compositor.GetUnlocked()->unSceneFocusProcessId = 0;
    EXPECT_TRUE(WaitFor([&] { return mixer.GetGridAlpha() == 0; }, k_backWithin))
        << "the scene stayed faded out " << mixer.GetGridAlpha();
    EXPECT_EQ(compositor.Lock()->unSceneFocusProcessId, program.Id());
}

// The flags that the compositor decides at each frame come back to what it decided, also after
// another process wrote them over, or the server wrote back the flags as they stood before a storm.
TEST_F(Storms, TheCompositorPutsItsBehaviourFlagsRightAfterAStaleWriteBack) {
    CChildProcess program = StartHelloXr();
    ASSERT_TRUE(program.WaitForLine("XR_SESSION_STATE_FOCUSED"));
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
    auto* pInternal = static_cast<vr::ISceneMixerSystemInternal*>(
        vr::VR_GetGenericInterface(vr::ISceneMixerSystemInternal_Version, nullptr));
    ASSERT_TRUE(pInternal);
    // The simulated headset asks for no pause, and the compositor mirrors that.
    constexpr auto k_eFlag = vr::SystemBehaviorFlag_DriverRequestsApplicationPause;
    ASSERT_TRUE(WaitFor([&] { return !pInternal->HasSystemBehaviorFlag(k_eFlag); }));
    pInternal->AddOrRemoveSystemBehaviorFlag(k_eFlag, true);
    EXPECT_TRUE(WaitFor([&] { return !pInternal->HasSystemBehaviorFlag(k_eFlag); }, k_backWithin))
        << "the compositor left a pause that nobody asked for";
}

// A mode bit that means nothing, written by another process, is gone again at the compositor's
// next frames, whichever cycle runs: the asynchronous one clears it with each frame, the
// synchronous one with the frame slots' mark written beside it. The application's frames stay on
// the headset all along.
TEST_F(Storms, TheCompositorClearsAReservedModeBitThatAnotherProcessWrote) {
    std::optional<CChildProcess> program;
    CSharedBlock<CompositorSharedState_t> compositor;
    ASSERT_NO_FATAL_FAILURE(StartShownHelloXr(program, compositor));
    const auto readModeFlags = [&] { return compositor.Lock()->unModeFlags; };

    for (int nWrite = 0; nWrite < 3; ++nWrite) {
        SCOPED_TRACE(nWrite);
        {
            const auto pState = compositor.Lock();
            pState->unStateFlags |= CompositorState_FrameSlotsInUse;
            pState->unModeFlags |= CompositorMode_Reserved;
        }
        EXPECT_TRUE(
            WaitFor([&] { return !(readModeFlags() & CompositorMode_Reserved); }, k_backWithin))
            << "the mode flags stayed " << static_cast<int>(readModeFlags());
        EXPECT_TRUE(WaitForHeadsetPicture(IsApplicationSceneShown, nullptr, k_backWithin))
            << DescribeHandoff();
    }
    ASSERT_FALSE(program->HasExited()) << DescribeEnd(*program);
}

// The play area's walls leave sight once the client that held them there lets them go, also where
// another process then wrote over the flag that holds them, with the value that a client writes.
TEST_F(Storms, TheWallsLeaveSightAfterAnotherProcessWroteOverTheFlagThatHoldsThem) {
    CChildProcess program = StartHelloXr();
    ASSERT_TRUE(program.WaitForLine("XR_SESSION_STATE_FOCUSED"));
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
    CSharedBlock<SystemLayerSharedState_t> layer;
    ASSERT_TRUE(layer.Init());
    const auto areWallsShown = [] { return vr::VRChaperone()->GetBoundsVisible(); };
    ASSERT_TRUE(WaitFor([&] { return !areWallsShown(); }));

    const struct {
        const char* pchWhat;
        std::function<void(SystemLayerSharedState_t&)> writeOver;
    } cases[] = {
        {"the flag", [](SystemLayerSharedState_t& state) { state.bForceBoundsVisible = true; }},
        {"the flag and the value of its copy",
         [](SystemLayerSharedState_t& state) {
             state.bForceBoundsVisible = true;
             const uint32_t unHeld = 1;
             std::memcpy(&state.checkedForceBoundsVisible, &unHeld, sizeof(unHeld));
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.pchWhat);
        vr::VRChaperone()->ForceBoundsVisible(true);
        ASSERT_TRUE(WaitFor(areWallsShown)) << DescribeBounds();
        vr::VRChaperone()->ForceBoundsVisible(false);
        testCase.writeOver(*layer.GetUnlocked());
        EXPECT_TRUE(WaitFor([&] { return !areWallsShown(); }, k_backWithin)) << DescribeBounds();
    }
    ASSERT_FALSE(program.HasExited()) << DescribeEnd(program);
}

// What the server publishes once comes back also after writes that leave each block's mark
// whole, which tell nothing of themselves.
TEST_F(Storms, WhatTheServerPublishedOnceComesBackAfterWritesInPlace) {
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
    CSharedBlock<TrackingState_t> tracking;
    CSharedBlock<ApplicationsState_t> applications;
    ASSERT_TRUE(tracking.Init() && applications.Init());
    ASSERT_FALSE(ListApplications().empty());

    const auto readProjection = [] {
        std::array<float, 4> tangents;
        vr::VRSystem()->GetProjectionRaw(vr::Eye_Left, &tangents[0], &tangents[1], &tangents[2],
                                         &tangents[3]);
        return FormatString("%g %g %g %g", tangents[0], tangents[1], tangents[2], tangents[3]);
    };
    const auto readEyeToHead = [] {
        const vr::HmdMatrix34_t eyeToHead = vr::VRSystem()->GetEyeToHeadTransform(vr::Eye_Right);
        return FormatString("%g %g %g", eyeToHead.m[0][3], eyeToHead.m[1][3], eyeToHead.m[2][3]);
    };
    const auto readHands = [] {
        return FormatString("%u %u",
                            vr::VRSystem()->GetTrackedDeviceIndexForControllerRole(
                                vr::TrackedControllerRole_LeftHand),
                            vr::VRSystem()->GetTrackedDeviceIndexForControllerRole(
                                vr::TrackedControllerRole_RightHand));
    };
    const auto readApplications = [] {
        std::string sListed;
        for (const auto& [sKey, unProcessId] : ListApplications())
            sListed += sKey + " " + std::to_string(unProcessId) + "\n";
        return sListed;
    };
    const struct {
        const char* pchWhat;
        std::function<std::string()> read;
        std::function<void()> writeOver;
    } cases[] = {
        {"a narrow projection", readProjection,
         [&] {
             tracking.GetUnlocked()->eyes[vr::Eye_Left].projection = {-0.1f, 0.1f, -0.1f, 0.1f};
         }},
        {"an eye far off", readEyeToHead,
         [&] { tracking.GetUnlocked()->eyes[vr::Eye_Right].eyeToHead.m[0][3] = 3; }},
        {"a hand given to another device", readHands,
         [&] { tracking.GetUnlocked()->unRightHandDevice = 905969666; }},
        {"a key written over", readApplications,
         [&] { applications.GetUnlocked()->entries[0].key[0] = '#'; }},
        {"a shorter list", readApplications, [&] { --applications.GetUnlocked()->unCount; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.pchWhat);
        const std::string sBefore = testCase.read();
        testCase.writeOver();
        EXPECT_TRUE(WaitFor([&] { return testCase.read() == sBefore; }, k_backWithin))
            << "still " << testCase.read() << " in place of " << sBefore;
    }
}

} // namespace
