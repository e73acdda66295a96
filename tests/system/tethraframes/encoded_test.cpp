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
    EXPECT_GT(JsonMember(video, "width").asInt(), 0);
    EXPECT_EQ(JsonMember(video, "height").asInt() % JsonMember(video, "width").asInt(), 0);
    const Json::Value later = VideoOf(headset);
    EXPECT_GE(JsonMember(later, "index").asUInt(), JsonMember(video, "index").asUInt());
}

TEST_F(EncodedFrames, WithheldAcknowledgementsThrottleTheEncoderUntilTheyComeAgain) {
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
    ASSERT_TRUE(WaitFor([&] { return JsonMember(VideoOf(headset), "decoded").asUInt() >= 2; }));
    // More than four frames in flight: the frames are skipped for at most 300 ms at a time.
    ASSERT_EQ(headset.Run("acks off"), "ok");
    EXPECT_TRUE(WaitForLog("driver_tethra.txt", "THROTTLE EVENT: "));
    ASSERT_EQ(headset.Run("acks on"), "ok");
    const uint32_t unDecoded = JsonMember(VideoOf(headset), "decoded").asUInt();
    EXPECT_TRUE(
        WaitFor([&] { return JsonMember(VideoOf(headset), "decoded").asUInt() > unDecoded + 5; }));
}
