// The compositor's frames reach the streamed headset as HEVC: the first maker's encoder in the
// server encodes what the encode surface composed, and the headset's decoder rebuilds pictures.

#include "support/sceneapp/sceneapp.h"
#include "support/tethra/tethrasystem.h"

#include "tandril/tandril_api.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

using namespace support;

namespace {

class EncodedFrames : public TethraSystem {
protected:
    EncodedFrames() : TethraSystem("mid") { UseGpuOf("10de"); }
    ~EncodedFrames() override { vr::VR_ShutdownInternal(); }
};

/// The headset decoder's counts and last picture.
Json::Value VideoOf(CHeadsetProgram& headset) {
    const std::string sReply = headset.Run("video");
    Json::Value video;
    if (sReply.starts_with("ok "))
        (void)Json_ParseString(sReply.substr(3), video);
    return video;
}

} // namespace

TEST_F(EncodedFrames, TheHeadsetDecodesTheCompositorsFrames) {
    StartTethra();
    CHeadsetProgram headset = StartHeadset();
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("statics"), "ok");
    ASSERT_EQ(headset.Run("rate 30"), "ok");
    ASSERT_TRUE(WaitFor([] {
        const vr::EVRInitError eError = vr::VR_Init(vr::VRApplication_Background);
        return eError == vr::VRInitError_None;
    }));
    vr::VR_ShutdownInternal();
    CSceneApp app({"api gpu", "validation off", "size 256 256"});
    // Pictures that were encoded, sent and decoded, with no decode error, numbered forwards.
    Json::Value video;
    EXPECT_TRUE(WaitFor([&] {
        video = VideoOf(headset);
        return JsonMember(video, "decoded").asUInt() >= 5;
    })) << Json_ToCompactString(video);
    EXPECT_EQ(JsonMember(video, "errors").asUInt(), 0u);
    ASSERT_GT(JsonMember(video, "width").asInt(), 0);
    EXPECT_EQ(JsonMember(video, "height").asInt() % JsonMember(video, "width").asInt(), 0);
    const Json::Value later = VideoOf(headset);
    EXPECT_GE(JsonMember(later, "index").asUInt(), JsonMember(video, "index").asUInt());
}
