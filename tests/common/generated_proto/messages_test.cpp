/*
 * Checks the protobuf message classes against literal wire bytes, so a change of field number,
 * field type or packing shows up as a byte difference. Messages are filled through setters and
 * serialised, or parsed from hand-written bytes and serialised again, with the small helpers below
 * building both sides of each comparison. The later tests cover lenient reading, the registered
 * service option and the names of message types. The last one loads and unloads a module that
 * holds message classes of its own while this program uses protobuf too.
 */
#include "generated_proto/quarnmessages_unified_base.quarnclient.pb.h"
#include "generated_proto/vr_messages.pb.h"
#include "generated_proto/vrmsgtype.h"
#include "generated_proto/vrshared_vrmessages.pb.h"
#include "os/library.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

std::string Bytes(std::initializer_list<uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

/// The numbers 1 to nCount as little-endian values, each behind sKey.
template <typename Number>
std::string Counting(int nCount, const std::string& sKey = {}) {
    std::string sBytes;
    for (int n = 1; n <= nCount; ++n) {
        // bit_cast copies the machine's own byte order, so the result is little-endian on a
        // little-endian host.
        const auto raw = std::bit_cast<std::array<char, sizeof(Number)>>(static_cast<Number>(n));
        sBytes.append(sKey).append(raw.begin(), raw.end());
    }
    return sBytes;
}

// The parse result is dropped and the partial form is used, so a missing required field does not
// stop a test that sends one field alone.
template <typename Message>
Message Parse(const std::string& sBytes) {
    Message message;
    message.ParsePartialFromString(sBytes);
    return message;
}

// Sends bytes through a parse and a serialise, which shows what the class keeps and in which wire
// form it writes it back.
template <typename Message>
std::string Reencode(const std::string& sBytes) {
    return Parse<Message>(sBytes).SerializePartialAsString();
}

// Takes a plain function pointer, so the lambdas passed in must capture nothing. The message type
// is named at the call because it cannot be deduced from a generic lambda.
template <typename Message>
std::string Encode(void (*pfnFill)(Message&)) {
    Message message;
    pfnFill(message);
    return message.SerializeAsString();
}

TEST(Messages, EncodeToTheBytesThatPeersExpect) {
    // A key is the field number times 8 plus the wire type: 21 is field 2 as a 32-bit value (2 * 8
    // + 5), and 58 is field 7 with a length (7 * 8 + 2).
    const std::pair<std::string, std::string> cases[] = {
        {CVRMsg_GetDriverInfoResponse().SerializeAsString(), ""},
        {Encode<CVRMsg_UpdateZeroPose>([](auto& message) {
             // A zero that was set explicitly is still written, as the bytes 8, 0.
             message.set_origin(0);
             for (int n = 1; n <= 12; ++n)
                 message.add_zero_pose(n);
         }),
         Bytes({8, 0}) + Counting<float>(12, Bytes({21}))},
        {Encode<CVRMsg_TrackedCamera_GetIntrinsicsResponse>([](auto& message) {
             // This field is packed: one key, the length 64 for eight doubles of 8 bytes, then the
             // bare values.
             for (int n = 1; n <= 8; ++n)
                 message.add_coefficients(n);
         }),
         Bytes({58, 64}) + Counting<double>(8)},
        {Encode<CVRMsg_TrackedCamera_GetProjectionResponse>([](auto& message) {
             for (int n = 1; n <= 16; ++n)
                 message.add_matrix(n);
         }),
         Counting<float>(16, Bytes({21}))},
        {Encode<CVRMsg_TrackedCamera_GetIntrinsics>([](auto& message) {
             // The two camera requests number their fields in opposite order: here the frame type
             // is field 2 and the camera index field 3, in the next case the reverse.
             message.set_camera_index(1);
             message.set_frame_type(2);
         }),
         Bytes({0x10, 2, 0x18, 1})},
        {Encode<CVRMsg_TrackedCamera_GetProjection>([](auto& message) {
             message.set_camera_index(1);
             message.set_frame_type(2);
         }),
         Bytes({0x10, 1, 0x18, 2})},
        {Encode<CVRMsg_LaunchApplication>([](auto& message) {
             message.set_app_key("a.b");
             message.set_dashboard_overlay(false);
         }),
         Bytes({0x0A, 0x03, 0x61, 0x2E, 0x62, 0x10, 0x00})},
        {Encode<CVRMsg_ApplicationInfo_Manifest>([](auto& message) {
             // Fields go out by number and not in the order of the setters, so the key set last
             // comes first. Numbers from 16 up need a two-byte key: 0x80 0x01 is 128, field 16 as
             // a varint.
             message.set_image_path_capsule("y");
             message.set_is_internal(true);
             message.set_app_key("x");
         }),
         Bytes({0x0A, 0x01, 0x78, 0x80, 0x01, 0x01, 0xDA, 0x01, 0x01, 0x79})},
        {Encode<CVRMsg_OculusSDKStart>([](auto& message) {
             message.add_process_ids(12);
             message.add_process_ids(34);
         }),
         Bytes({0x10, 12, 0x10, 34})},
        {Encode<CVRMsg_DashboardStarted>([](auto& message) { message.set_error(163); }),
         Bytes({0x08, 0xA3, 0x01})},
        {Encode<CVRMsg_CompositorGetScreenshotPropertyTypeResponse>(
             [](auto& message) { message.set_error(101); }),
         Bytes({0x20, 101})},
        {Encode<CVRMsg_CompositorUnrefSharedResource>(
             [](auto& message) { message.set_shared_handle(1); }),
         Bytes({0x11}) + Counting<uint64_t>(1)},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(entry.first, entry.second) << "case " << &entry - cases;
}

TEST(Messages, RepeatedNumbersAreReadPackedOrNot) {
    // Key 18 is field 2 with a length, here 48 for twelve floats. The packed input comes back
    // unpacked, and the second check goes the other way, from separate doubles with key 57 to one
    // packed run.
    EXPECT_EQ(Reencode<CVRMsg_UpdateZeroPose>(Bytes({8, 0, 18, 48}) + Counting<float>(12)),
              Bytes({8, 0}) + Counting<float>(12, Bytes({21})));
    EXPECT_EQ(
        Reencode<CVRMsg_TrackedCamera_GetIntrinsicsResponse>(Counting<double>(8, Bytes({57}))),
        Bytes({58, 64}) + Counting<double>(8));
}

TEST(Messages, TextThatIsNoUtf8PassesWithoutComplaint) {
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. The library could accept them and
    // still print a complaint, so stderr is captured as well.
    const std::string sBytes = Bytes({0x0A, 2, 0xFF, 0xFE});
    testing::internal::CaptureStderr();
    EXPECT_EQ(Reencode<CVRMsg_Path_StringToHandle>(sBytes), sBytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Messages, ValuesOutsideAnEnumerationReadAsItsDefault) {
    // 2 is a member of the enumeration and is returned as it is; 3 is not, so the getter gives the
    // default, -1.
    EXPECT_EQ(Parse<CVRMsg_Input_GetActionBindingsResponse>(Bytes({0x10, 2})).load_result(), 2);
    EXPECT_EQ(Parse<CVRMsg_Input_GetActionBindingsResponse>(Bytes({0x10, 3})).load_result(), -1);
    EXPECT_EQ(Parse<CLumetra_Header>(Bytes({0x08, 42})).msg_type(), k_ELumetraMsg_Invalid);
}

TEST(Messages, TheLastMemberOfAOneofWins) {
    // Field 1 arrives first and is dropped when field 2 of the same oneof follows.
    EXPECT_EQ(Reencode<CVRMsg_Settings_GetValueType_Response>(Bytes({0x08, 1, 0x10, 7})),
              Bytes({0x10, 7}));
}

TEST(Messages, TheStoreOptionsAreRegistered) {
    const auto* pSite = google::protobuf::DescriptorPool::generated_pool()->FindExtensionByNumber(
        google::protobuf::ServiceOptions::descriptor(), service_execution_site.number());
    ASSERT_NE(pSite, nullptr);
    EXPECT_EQ(pSite->enum_type()->FindValueByNumber(1), nullptr);
    EXPECT_EQ(Reencode<NoResponse>(Bytes({0x08, 5})), Bytes({0x08, 5}));
}

TEST(Messages, TypesShowByNameOrByNumber) {
    EXPECT_STREQ(VRMsgTypeToString(100), "VRMsg_Connect");
    // This type has a number, 127, but no name in the function's table, so it is shown like an
    // unknown one.
    EXPECT_STREQ(VRMsgTypeToString(VRMsg_StartDashboard), "Unknown VRMsgType (127)");
    EXPECT_STREQ(VRMsgTypeToString(0), "Unknown VRMsgType (0)");
}

// This program uses the full protobuf library itself, as an application may.
TEST(Messages, ALibraryThatHoldsThemIsUnloadedAndLoadedAgain) {
    // The module counts its calls in a static variable. A copy that stayed loaded would answer 2
    // in the second round, so 1 each time proves a fresh load.
    for (int nRound = 0; nRound < 3; ++nRound) {
        auto library = os::CLibrary::Load(MESSAGE_MODULE_PATH);
        int (*pfnRoundTrip)(const char*) = nullptr;
        ASSERT_TRUE(library && library->Bind("RoundTripPath", pfnRoundTrip));
        EXPECT_EQ(pfnRoundTrip("/user/hand/left"), 1);
    }
}

} // namespace
