// The control connection's frames as bytes: what is decoded when, and what is refused.

#include "tethra/driver_tethra/session/controlframes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include <string>
#include <vector>

namespace {

// Takes ints so that a test can mix hex values and characters in one list; std::byte converts from
// neither by itself.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int nValue : values)
        bytes.push_back(static_cast<std::byte>(nValue));
    return bytes;
}

// The encoder hands its result to a callback, and the bytes are copied there because the pointer
// is only lent. assign replaces what was there, so these tests also rely on the encoder passing
// the whole frame in a single call.
std::vector<std::byte> Frame(EControlConnectMessageType eType, std::string_view svPayload) {
    std::vector<std::byte> frame;
    EncodeControlFrame(eType, svPayload.data(), svPayload.size(),
                       [&](const void* pData, size_t unSize) {
                           const auto* pBytes = static_cast<const std::byte*>(pData);
                           frame.assign(pBytes, pBytes + unSize);
                       });
    return frame;
}

// The type is kept as a plain number, so expected values read as 77 for a mailbox frame (0x4D) and
// 65 for an Ack (0x41).
struct Decoded_t {
    int nType;
    std::string sPayload;
    bool operator==(const Decoded_t&) const = default;
};

// The buffer is changed in place: frames that were decoded are removed and an unfinished one stays
// at the front for the next call. The result flag is optional, as most tests look only at the
// frames.
std::vector<Decoded_t> Decode(std::vector<std::byte>& buffer, bool* pbGood = nullptr) {
    std::vector<Decoded_t> decoded;
    const bool bGood = DecodeControlFrames(
        buffer, [&](EControlConnectMessageType eType, const void* pData, size_t unSize) {
            // The payload is copied while the callback runs, because it points into a buffer that
            // the decoder then shortens.
            decoded.push_back({eType, std::string(static_cast<const char*>(pData), unSize)});
        });
    if (pbGood)
        *pbGood = bGood;
    return decoded;
}

TEST(ControlFrames, TheLengthIsBigEndianAndCountsTheTypeByte) {
    // An empty payload still has length 1, for the type byte.
    EXPECT_EQ(Frame(ControlConnectMessage_Ack, ""), Bytes({0x00, 0x01, 0x41}));
    EXPECT_EQ(Frame(ControlConnectMessage_Mailbox, "{}"), Bytes({0x00, 0x03, 0x4D, '{', '}'}));
    const std::string sLong(300, 'x');
    const auto frame = Frame(ControlConnectMessage_Mailbox, sLong);
    // Two length bytes, one type byte and 300 of payload. The length leaves out its own two bytes,
    // so it is 301, or 0x012D: a value above 255 is needed to show the byte order.
    ASSERT_EQ(frame.size(), 303u);
    EXPECT_EQ(frame[0], std::byte{0x01});
    EXPECT_EQ(frame[1], std::byte{0x2D}); // 301
}

TEST(ControlFrames, OnlyWholeFramesAreDecodedAndTheRestWaits) {
    auto one = Frame(ControlConnectMessage_Mailbox, "abc");
    auto two = Frame(ControlConnectMessage_Mailbox, "defgh");
    std::vector<std::byte> buffer = one;
    // Four of the second frame's eight bytes: its length, its type and the letter d.
    buffer.insert(buffer.end(), two.begin(), two.begin() + 4); // one and a half frames
    EXPECT_EQ(Decode(buffer), (std::vector<Decoded_t>{{77, "abc"}}));
    // The four bytes must stay untouched, since the rest of the frame is appended right behind
    // them.
    EXPECT_EQ(buffer.size(), 4u);
    buffer.insert(buffer.end(), two.begin() + 4, two.end());
    EXPECT_EQ(Decode(buffer), (std::vector<Decoded_t>{{77, "defgh"}}));
    EXPECT_TRUE(buffer.empty());

    // A length alone, whatever it claims, is never a frame: not even of length 1.
    buffer = Bytes({0x00, 0x01});
    EXPECT_TRUE(Decode(buffer).empty());
    // Waiting is not a refusal: the two bytes remain, and the type byte added next completes an
    // Ack.
    EXPECT_EQ(buffer.size(), 2u);
    buffer.push_back(std::byte{0x41});
    EXPECT_EQ(Decode(buffer), (std::vector<Decoded_t>{{65, ""}}));
}

// The frame before the zero length is still delivered. The one behind it is lost although it is
// well formed, because after a refused length the decoder no longer knows where a frame begins.
TEST(ControlFrames, AZeroLengthEmptiesTheBufferAndIsRefused) {
    std::vector<std::byte> buffer = Frame(ControlConnectMessage_Mailbox, "abc");
    const auto after = Frame(ControlConnectMessage_Mailbox, "lost");
    buffer.push_back(std::byte{0});
    buffer.push_back(std::byte{0});
    buffer.insert(buffer.end(), after.begin(), after.end());
    // Starts as true, so that only the decoder can have made it false.
    bool bGood = true;
    EXPECT_EQ(Decode(buffer, &bGood), (std::vector<Decoded_t>{{77, "abc"}}));
    EXPECT_FALSE(bGood);
    EXPECT_TRUE(buffer.empty());
}

TEST(ControlFrames, OnlyAWellFormedSendToRemoteGoesOutAndOnlyWhileItFitsOneFrame) {
    Json::Value message;
    message["type"] = "send_to_remote";
    message["dest"] = "tethra_device";
    message["payload"]["text"] = "";
    // The default writer indents: find the payload text's size that makes the whole 65534.
    const auto Serialised = [&](size_t unText) {
        message["payload"]["text"] = std::string(unText, 'x');
        size_t unSize = 0;
        const bool bSent = ForwardToRemote(message, [&](const void*, size_t unFrame) {
            unSize = unFrame - k_unControlFrameHeadSize;
        });
        return bSent ? unSize : 0;
    };
    // The size with an empty text is the fixed part. Each x adds exactly one byte, as it needs no
    // escaping, so the limit minus this gives the text that fills a frame to the last byte.
    const size_t unOverhead = Serialised(0);
    // A refused message would give 0 here and make the sums below meaningless.
    ASSERT_GT(unOverhead, 0u);
    EXPECT_EQ(Serialised(k_unMaxControlPayload - unOverhead), k_unMaxControlPayload);
    // One byte more no longer fits: the 16-bit length ends at 65535 and also counts the type byte,
    // which leaves 65534 for the payload.
    EXPECT_EQ(Serialised(k_unMaxControlPayload - unOverhead + 1), 0u);

    const struct {
        const char* pchCase;
        Json::Value dest;
        Json::Value payload;
    } k_refused[] = {
        {"number dest", 5, Json::Value(Json::objectValue)},
        {"array payload", "tethra_device", Json::Value(Json::arrayValue)},
        {"no payload", "tethra_device", Json::Value()},
    };
    for (const auto& refused : k_refused) {
        Json::Value bad;
        bad["type"] = "send_to_remote";
        bad["dest"] = refused.dest;
        // A default Json::Value is null and here means that the member is left out altogether.
        if (!refused.payload.isNull())
            bad["payload"] = refused.payload;
        bool bCalled = false;
        EXPECT_FALSE(ForwardToRemote(bad, [&](const void*, size_t) { bCalled = true; }))
            << refused.pchCase;
        // A refusal must come before anything is written, so the callback may not run at all.
        EXPECT_FALSE(bCalled) << refused.pchCase;
    }
}

} // namespace
