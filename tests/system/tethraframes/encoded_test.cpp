// The compositor's frames reach the streamed headset as HEVC: the first maker's encoder in the
// server encodes what the encode surface composed, and the headset's decoder rebuilds pictures.

#include "streamedframes.h"

using namespace support;

namespace {

using EncodedFrames = StreamedFrames;

TEST_F(EncodedFrames, TheHeadsetDecodesTheCompositorsFrames) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    // Pictures that were encoded, sent and decoded, with no decode error, numbered forwards.
    Json::Value video;
    EXPECT_TRUE(WaitFor([&] {
        video = Video();
        return JsonMember(video, "decoded").asUInt() >= 5;
    })) << Json_ToCompactString(video);
    EXPECT_EQ(JsonMember(video, "errors").asUInt(), 0u);
    ASSERT_GT(JsonMember(video, "width").asInt(), 0);
    EXPECT_EQ(JsonMember(video, "height").asInt() % JsonMember(video, "width").asInt(), 0);
    const Json::Value later = Video();
    EXPECT_GE(JsonMember(later, "index").asUInt(), JsonMember(video, "index").asUInt());
    // The stream began with a picture that a decoder can start from.
    EXPECT_GE(JsonMember(later, "keys").asUInt(), 1u);
    // Each metadata record's status body was read whole.
    const Json::Value received = Headset().Received();
    EXPECT_GT(JsonMember(received, "status").asInt(), 0);
    EXPECT_EQ(JsonMember(received, "statuserrors").asInt(), 0) << Json_ToCompactString(received);
}

} // namespace
