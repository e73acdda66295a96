/*
 * Talks to the compositor directly over its pipe, as a raw client, to check who is served, how
 * shared objects live and die, and how screenshots are taken or left to an application that hooked
 * them. Introduce comes before the requests that are meant to be answered. The Client child can
 * claim any process id, which lets the tests see whether a false claim touches what the real
 * process owns.
 */
#include "runningcompositor.h"

#include "tandril/screenshots.h"
#include "vrcommon/images/image.h"
#include "vrcore/process.h"

using namespace support;
using namespace vr;

namespace {

constexpr uint32_t k_unPanoramaType = 4;

// A refused screenshot still gets an answer, with an error in it, so callers read either the
// handle or the error. If there is no answer at all, value() throws and the test fails.
auto RequestScreenshot(CCompositorPipe& pipe, uint32_t unType, const std::string& sFile) {
    CVRMsg_CompositorRequestScreenshot request;
    request.set_type(unType);
    request.set_filename(sFile);
    request.set_vr_filename(sFile + "_vr");
    return pipe.Ask<VRMsg_CompositorRequestScreenshot>(request).value();
}

// Looks at the middle row, at a fraction of the width: 0.25 of 800 pixels is column 200. The
// fraction must stay below 1, as 1 would be a column past the end.
Rgba_t PixelAt(const Image_t& image, float flU) {
    const uint8_t* pPixel = image.Pixel(uint32_t(flU * image.unWidth), image.unHeight / 2);
    return {pPixel[0], pPixel[1], pPixel[2], pPixel[3]};
}

/// Claims to be the process that it is given, and hooks panoramas if asked to.
CHILD_PROCESS(Client) {
    CCompositorPipe pipe;
    pipe.Introduce(sizeof(CompositorSharedState_t), std::stoul(arguments.at(0)));
    // Any second argument asks for the hook; its text is not looked at.
    if (arguments.size() > 1) {
        CVRMsg_CompositorHookScreenshot request;
        request.add_types(k_unPanoramaType);
        pipe.Ask<VRMsg_CompositorHookScreenshot>(request);
    }
    TellParent("ready");
    HearParent();
    return 0;
}

// The child is a temporary, so it is gone at the end of the statement, after it has claimed this
// process's id.
void LetAnImpostorComeAndGo() {
    EXPECT_TRUE(StartChild("Client", {std::to_string(ProcessGetCurrentId())}).WaitForLine("ready"));
}

TEST_F(RunningCompositor, OnlyAcceptedClientsAreServedAndNoneCanPoseAsAnother) {
    CCompositorPipe client;
    ASSERT_EQ(client.Introduce(), SceneMixerError_None);
    EXPECT_TRUE(WaitForCompositorLog("Unable to parse init info"));
    const SharedTextureHandle_t ulImage = client.NewImage();

    // Never introduced, so it gets no answer.
    EXPECT_FALSE(CCompositorPipe().Ask<VRMsg_CompositorNewSharedImage>());
    CCompositorPipe refused;
    // The number stands where the size of the shared state is otherwise sent, and the mismatch is
    // reported as an incompatible version.
    EXPECT_EQ(refused.Introduce(56'000), SceneMixerError_IncompatibleVersion);
    // A quit from a refused client must have no effect: the requests further down still need a
    // compositor.
    SendOneWay<VRMsg_CompositorQuit>(refused);
    LetAnImpostorComeAndGo();
    // The three are the client without an introduction, the refused one and the impostor. After
    // that, any wrongful clearing of the real client's image would show below.
    ASSERT_TRUE(WaitForLostConnections(3));
    EXPECT_TRUE(WaitForCompositorLog("Lost pipe connection from rawclient ("));

    EXPECT_EQ(client.Ask<VRMsg_CompositorGetDmabufFormats>().value().formats_size(), 0);
    EXPECT_TRUE(TextureExists(ulImage));
    // This request carries nothing to import. It goes unanswered, and the client's image is lost
    // with it.
    EXPECT_FALSE(client.Ask<VRMsg_CompositorImportDmaBuf>());
    EXPECT_TRUE(WaitFor([&] { return !TextureExists(ulImage); }));
}

TEST_F(StoppedCompositor, SharedObjectsOpenInOtherProcessesUntilTheyAreGivenBack) {
    SetSetting("lumetra", "enableSharedResourceJournaling", true);
    StartSystem();
    StartCompositor();
    CCompositorPipe pipe;
    pipe.Introduce();
    // Sizes of nothing and of a million are answered with the handle 0 instead of an image.
    EXPECT_EQ(pipe.NewImage(0), 0u);
    EXPECT_EQ(pipe.NewImage(1'000'000), 0u);

    CVRMsg_CompositorRefSharedResource ref;
    ref.set_want_ipc_handle(true);
    ref.set_shared_handle(pipe.NewImage());
    EXPECT_TRUE(TextureExists(ref.shared_handle()));
    EXPECT_TRUE(pipe.Ask<VRMsg_CompositorRefSharedResource>(ref)->has_ipc_handle());
    CVRMsg_CompositorUnrefSharedResource unref;
    unref.set_shared_handle(ref.shared_handle());
    // One unref is enough to free the texture, although a ref was requested before it.
    EXPECT_TRUE(pipe.Ask<VRMsg_CompositorUnrefSharedResource>(unref));
    EXPECT_TRUE(WaitFor([&] { return !TextureExists(ref.shared_handle()); }));
    // The compositor still answers for a handle that is gone, but without an ipc handle.
    EXPECT_FALSE(pipe.Ask<VRMsg_CompositorRefSharedResource>(ref)->has_ipc_handle());
    EXPECT_TRUE(WaitForLog("vrsharedresourcemanager.txt", "OpJournal: op=unref"));

    CVRMsg_CompositorNewSharedBuffer buffer;
    buffer.set_size(64);
    // Opened with the test's own device, so the handle has to be valid outside the compositor's
    // process.
    EXPECT_TRUE(m_pDevice->OpenSharedBuffer(
        pipe.Ask<VRMsg_CompositorNewSharedBuffer>(buffer)->shared_handle()));
    CVRMsg_CompositorNewSharedSemaphore semaphore;
    semaphore.set_counting(true);
    EXPECT_TRUE(m_pDevice->OpenSharedFence(
        pipe.Ask<VRMsg_CompositorNewSharedSemaphore>(semaphore)->shared_handle()));
}

TEST_F(RunningCompositor, AStereoScreenshotIsRedBesideGreen) {
    const CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    CCompositorPipe pipe;
    pipe.Introduce();

    // Nobody has hooked that type, so it is taken as stereo.
    const uint32_t unHandle = RequestScreenshot(pipe, k_unPanoramaType, TempPath("shot")).handle();
    const VREventRecord_t taken = Server().WaitForEvent(VREvent_ScreenshotTaken).value();
    EXPECT_EQ(taken.unTargetProcessId, ProcessGetCurrentId());
    EXPECT_EQ(taken.data.screenshot.unHandle, unHandle);
    EXPECT_EQ(taken.data.screenshot.unType, VRScreenshotType_Stereo);

    CVRMsg_CompositorGetScreenshotPropertyFilename query;
    query.set_handle(unHandle);
    query.set_filename_type(VRScreenshotFile_VR);
    // The VR file holds both eyes side by side, so it is twice as wide as the preview. A quarter
    // across is the middle of the left eye, three quarters the middle of the right.
    const Image_t both =
        ReadImageFile(pipe.Ask<VRMsg_CompositorGetScreenshotPropertyFilename>(query)->filename())
            .value();
    const Image_t preview = ReadImageFile(TempPath("shot.png")).value();
    EXPECT_EQ(both.unWidth, 2 * preview.unWidth);
    EXPECT_EQ(PixelAt(preview, 0.5f), k_red);
    EXPECT_EQ(PixelAt(both, 0.25f), k_red);
    EXPECT_EQ(PixelAt(both, 0.75f), k_green);

    // The path runs through shot.png, which is a file by now, so no folder can be made there and
    // the writing must fail.
    RequestScreenshot(pipe, VRScreenshotType_Mono, TempPath("shot.png/inside/a/file"));
    EXPECT_TRUE(Server().WaitForEvent(VREvent_ScreenshotFailed));
}

TEST_F(RunningCompositor, AHookedScreenshotWaitsForItsApplicationAlone) {
    // The hooker claims process id 1, so it is not taken for the test's own process.
    CChildProcess hooker = StartChild("Client", {"1", "hook"});
    ASSERT_TRUE(hooker.WaitForLine("ready"));
    CCompositorPipe pipe;
    pipe.Introduce();
    const auto Request = [&] { return RequestScreenshot(pipe, k_unPanoramaType, TempPath("a")); };

    CVRMsg_CompositorSubmitScreenshot submit;
    submit.set_handle(Request().handle());
    EXPECT_TRUE(Server().WaitForEvent(VREvent_RequestScreenshot));
    LetAnImpostorComeAndGo();
    ASSERT_TRUE(WaitForLostConnections(1));
    // The impostor's departure must not end the request that is waiting for the hooker.
    EXPECT_EQ(Request().error(), VRScreenshotError_AlreadyInProgress);

    // Submitting ends the pending request, which is why the next one is accepted. That one then
    // waits for the hooker in its turn.
    pipe.Ask<VRMsg_CompositorSubmitScreenshot>(submit);
    EXPECT_EQ(Server().WaitForEvent(VREvent_SubmitScreenshotToDashboard)->data.screenshot.unType,
              k_unPanoramaType);
    EXPECT_EQ(Request().error(), VRScreenshotError_None);

    // The compositor takes the next itself, and has no scene to take it of.
    hooker.Kill();
    // Repeated, because the request that waited for the hooker is dropped only once its death is
    // noticed.
    EXPECT_TRUE(WaitFor([&] { return Request().error() == VRScreenshotError_None; }));
    EXPECT_TRUE(Server().WaitForEvent(VREvent_ScreenshotFailed));
    // Asked without a handle, so there is no screenshot to match.
    EXPECT_EQ(pipe.Ask<VRMsg_CompositorGetScreenshotPropertyType>()->error(),
              VRScreenshotError_NotFound);
}

} // namespace
