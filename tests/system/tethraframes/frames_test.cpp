// The compositor's frames on the streamed headset: the server runs the streaming driver, the
// compositor presents through its direct mode, and the headset program paces it; all processes.

#include "os/slowdown.h"
#include "support/sceneapp/sceneapp.h"
#include "support/tethra/tethrasystem.h"

#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

using namespace support;

namespace {

class HeadsetFrames : public TethraSystem {
protected:
    HeadsetFrames() : TethraSystem("mid") { UseGpuOf("10de"); }
    ~HeadsetFrames() override { vr::VR_ShutdownInternal(); }
};

} // namespace

TEST_F(HeadsetFrames, TheCompositorIsPacedAndTheSessionsEndIsRepeatedForItsLastFrames) {
    StartTethra();
    CHeadsetProgram headset = StartHeadset();
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("statics"), "ok");
    ASSERT_EQ(headset.Run("rate 60"), "ok");
    // Until the headset's statics have reached the driver, the server has no headset to offer.
    ASSERT_TRUE(WaitFor([] {
        const vr::EVRInitError eError = vr::VR_Init(vr::VRApplication_Background);
        return eError == vr::VRInitError_None;
    }));
    vr::VR_ShutdownInternal();
    {
        // The maker's layer takes the place of the validation layer on the layer path.
        CSceneApp app({"api gpu", "validation off", "size 256 256"});
        // The compositor makes its textures on the headset's device and presents into it.
        EXPECT_TRUE(WaitForServerLog("TRLHMDDriverD3D11::CreateSwapTextureSet() completed."));
        EXPECT_TRUE(WaitForServerLog("SUCCESS: Shader compilation successful."));
        EXPECT_TRUE(WaitFor([&] { return app.GetStatus().unFrames > 30; }));
    }
    // The compositor's sync texture was taken and given back in every frame.
    for (const Json::Value& text : headset.Received()["debug"])
        EXPECT_EQ(text.asString().find("Sync FAILED"), std::string::npos) << text.asString();

    // Once a frame was paced, the end of the session goes out every millisecond for 100 ms. A
    // sanitizer build's sending thread oversleeps its millisecond many times over on a loaded
    // machine; there the end need only be repeated.
    ASSERT_TRUE(StopServer());
    const int nEnds = headset.Received()["endofsession"].asInt();
    EXPECT_GE(nEnds, os::k_nBuildSlowdown > 1 ? 2 : 30);
    EXPECT_LE(nEnds, 110);
}
