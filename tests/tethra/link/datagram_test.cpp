// The bytes of datagrams and records, written from the format's tables.

#include "linkends.h"

#include "tethra/driver_tethra/link/trlcryptsoft.h"
#include "tethra/driver_tethra/link/trlkeytext.h"
#include "tethra/driver_tethra/link/trlpacketformat.h"
#include "tethra/driver_tethra/link/trlrecord.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Bytes_t = std::vector<uint8_t>;

// Compares the bytes that the link's code writes with bytes written out by hand, for records,
// notices and datagrams in the OPEN, MID0 and AES0 modes. Most datagram tests lay a header and one
// record in a zeroed buffer, seal it in place, then open it under right and wrong conditions. The
// later tests walk the records of an opened datagram, read mode names and check the key text that
// InitCrypt accepts.
template <size_t N>
std::array<std::byte, N> Buffer(const Bytes_t& bytes) {
    // The rest stays zero, which the sealing tests use as room for padding. The copy is unchecked,
    // so bytes must not be longer than N.
    std::array<std::byte, N> buffer{};
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    return buffer;
}

TEST(RecordHeader, IsClassTypeSequenceLengthExtraLittleEndian) {
    const TRLRecordPtr pRecord = TRLNewRecord(TRLRecordClass_Reliable, 0x0D, 0x1234, 3);
    pRecord->header.usExtra = 0xBEEF;
    const auto wire = pRecord->Wire();
    // Eight header bytes and three zero payload bytes. The sequence 0x1234 goes out as 34 12 and
    // the extra field 0xBEEF as EF BE.
    const Bytes_t expected = {0x02, 0x0D, 0x34, 0x12, 0x03, 0x00, 0xEF, 0xBE, 0, 0, 0};
    ASSERT_EQ(wire.size(), expected.size());
    EXPECT_EQ(std::memcmp(wire.data(), expected.data(), expected.size()), 0);
    // A payload of 1025 bytes gives a null pointer and not a shortened record.
    EXPECT_FALSE(TRLNewRecord(TRLRecordClass_Session, 1, 0, 1025));
}

TEST(Notice, IsMagicCodeAndZero) {
    const TRLNotice_t notice{k_unTRLNoticeMagic, TRLNotice_LinkTaken, 0};
    // Three words of four bytes, each with its low byte first, so the 19 stands at offset 4.
    const Bytes_t expected = {0x34, 0x4C, 0x9B, 0x45, 19, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&notice, expected.data(), expected.size()), 0);
}

TEST(OpenDatagram, CarriesTheCounterAndRefusesAReservedField) {
    auto buffer = Buffer<64>({0, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0});
    // Four header bytes and an eight-byte record header with no payload make 12. This mode adds no
    // padding and needs no engine.
    ASSERT_EQ(TRLSealDatagram(TRLTransportMode_Open, buffer, 12, 0xA1B2, 0, 0, nullptr), 12u);
    EXPECT_EQ(static_cast<uint8_t>(buffer[0]), 0xB2);
    EXPECT_EQ(static_cast<uint8_t>(buffer[1]), 0xA1);
    const TRLOpened_t opened =
        TRLOpenDatagram(TRLTransportMode_Open, std::span(buffer).first(12), 0, nullptr);
    EXPECT_EQ(opened.eResult, ETRLOpenResult::Accepted);
    EXPECT_EQ(opened.usPacketCounter, 0xA1B2);
    // Bytes 2 and 3 are the reserved field. One set bit in it is enough for a refusal, though the
    // counter and the record are unchanged.
    buffer[2] = std::byte{1};
    EXPECT_EQ(
        TRLOpenDatagram(TRLTransportMode_Open, std::span(buffer).first(12), 0, nullptr).eResult,
        ETRLOpenResult::WrongIdentifier);
}

TEST(Mid0Datagram, PadsToWordsAndItsCheckWordXorsToTheSessionId) {
    constexpr uint32_t k_unSessionId = 0x5A123456;
    // Header, then a record of class 3, type 1 with one payload byte: 17 bytes, padded to 20.
    auto buffer = Buffer<64>({0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0, 1, 0, 0, 0, 0x77});
    ASSERT_EQ(TRLSealDatagram(TRLTransportMode_Mid0, buffer, 17, 7, 0, k_unSessionId, nullptr),
              20u);
    uint32_t unCheck;
    std::memcpy(&unCheck, buffer.data() + 4, 4);
    // The check word is the session ID XORed with every other word: the counter 7, the two words
    // of the record header and the padded payload word 0x77. XORing all five words of the datagram
    // therefore gives the session ID back.
    EXPECT_EQ(unCheck, k_unSessionId ^ 7u ^ 0x00000103u ^ 0x00000001u ^ 0x77u);
    EXPECT_EQ(
        TRLOpenDatagram(TRLTransportMode_Mid0, std::span(buffer).first(20), k_unSessionId, nullptr)
            .eResult,
        ETRLOpenResult::Accepted);
    // The same bytes under an ID that differs in one bit.
    EXPECT_EQ(TRLOpenDatagram(TRLTransportMode_Mid0, std::span(buffer).first(20), k_unSessionId ^ 1,
                              nullptr)
                  .eResult,
              ETRLOpenResult::BadCheck);
}

TEST(Aes0Datagram, PadsToBlocksWithRoomForTheTrailerAndOpensOnlyWithTheKey) {
    struct Case_t {
        size_t unContent, unWire;
    };
    // The sizes follow from adding four trailer bytes and rounding up to 16: 12 + 4 is just one
    // block, 13 + 4 = 17 needs two, and 1408 + 4 = 1412 becomes 1424.
    for (const Case_t test : {Case_t{12, 16}, Case_t{13, 32}, Case_t{28, 32}, Case_t{1408, 1424}}) {
        EXPECT_EQ(TRLAes0WireSize(test.unContent), test.unWire) << test.unContent;
    }
    const auto key = TRLKeyText::FromRandom(TRLTransportMode_Aes0, std::array<std::byte, 32>{});
    TRLCryptSoft sender("TethraTX"), receiver("TethraRX"), stranger("TethraRX");
    // The first four characters of the key part are the mode's tag, which is not part of the
    // encoded key.
    ASSERT_EQ(SetKeyFromText(sender, key.KeyPart().substr(4)), 0);
    ASSERT_EQ(SetKeyFromText(receiver, key.KeyPart().substr(4)), 0);
    ASSERT_EQ(SetKeyFromText(stranger, k_svTRLTestKeyText), 0);

    auto buffer = Buffer<1440>({0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0, 1, 0, 0, 0, 0x77});
    const size_t unWire =
        TRLSealDatagram(TRLTransportMode_Aes0, buffer, 17, 0x0102, 0x030405, 0, &sender);
    ASSERT_EQ(unWire, 32u);
    // Decryption works in place, so each try that really decrypts gets its own copy and the buffer
    // stays sealed for the last one.
    auto copy = buffer;
    // The plain first block: counter, reserved, wrap count, identifier 0x02.
    ASSERT_EQ(receiver.Decrypt(copy.data(), 32, 32), 32);
    // The counter 0x0102 is stored as 02 01, two reserved zeros follow, then the wrap count
    // 0x030405 as 05 04 03 and the identifier.
    const Bytes_t header = {0x02, 0x01, 0, 0, 0x05, 0x04, 0x03, 0x02};
    EXPECT_EQ(std::memcmp(copy.data(), header.data(), header.size()), 0);

    auto wrongKey = buffer;
    const TRLOpened_t refused =
        TRLOpenDatagram(TRLTransportMode_Aes0, std::span(wrongKey).first(32), 0, &stranger);
    // A wrong key turns the block into unpredictable bytes, so which of the two checks fails first
    // depends on the keys.
    EXPECT_TRUE(refused.eResult == ETRLOpenResult::WrongIdentifier ||
                refused.eResult == ETRLOpenResult::BadTrailer);
    // The length is refused before anything is decrypted: the same buffer must still open below.
    EXPECT_EQ(
        TRLOpenDatagram(TRLTransportMode_Aes0, std::span(buffer).first(31), 0, &receiver).eResult,
        ETRLOpenResult::NotBlockAligned);
    const TRLOpened_t opened =
        TRLOpenDatagram(TRLTransportMode_Aes0, std::span(buffer).first(32), 0, &receiver);
    ASSERT_EQ(opened.eResult, ETRLOpenResult::Accepted);
    EXPECT_EQ(opened.usPacketCounter, 0x0102);
    // The 32 bytes less the four-byte trailer. The 17 bytes sealed are not recovered as a length,
    // so the padding counts as content.
    EXPECT_EQ(opened.unContentSize, 28u);
}

TEST(RecordWalk, HandsOverEachRecordAndStopsAtOneThatClaimsTooMuch) {
    // OPEN header; a record of 2 bytes; filler; a record claiming 9 bytes where 1 is left.
    const Bytes_t datagram = {0, 0, 0, 0, 3, 5, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB, 0,   0,
                              0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 9, 0, 0,    0,    0xCC};
    std::vector<std::pair<int, int>> seen;
    support::CLogCapture log;
    // The walk starts behind the four-byte header. The first record takes offsets 4 to 13 and
    // eight zero bytes of filler run to 21. At 22 a record claims 8 + 9 = 17 bytes where 31 - 22 =
    // 9 are left, so it is not handed over.
    const bool bWhole =
        TRLWalkRecords(std::as_bytes(std::span(datagram)), 4, [&](const TRLRecord_t& record) {
            seen.emplace_back(record.header.unType, static_cast<int>(record.payload[1]));
        });
    EXPECT_FALSE(bWhole);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 0xBB}}));
    EXPECT_TRUE(
        log.Contains("WARNING: Corrupt UDP packet went long (17 size, 9 left, 31 total length)"));
}

TEST(TransportMode, IsReadFromTheRequestedTextInAnyCase) {
    struct Case_t {
        const char* pchText;
        ETRLTransportMode eMode;
    };
    const Case_t cases[] = {{"", TRLTransportMode_Open},         {"OPEN", TRLTransportMode_Open},
                            {"AUTO", TRLTransportMode_Open},     {"id", TRLTransportMode_Mid0},
                            {"mid_abw3", TRLTransportMode_Mid0}, {"AESx", TRLTransportMode_Aes0},
                            {"xor", TRLTransportMode_Unknown},   {"ids", TRLTransportMode_Unknown}};
    for (const Case_t& test : cases)
        EXPECT_EQ(EncModeFromString(test.pchText), test.eMode) << test.pchText;
}

TEST(KeyText, IsPlaceholdersTagAndFortyFourCharacters) {
    const auto open = TRLKeyText::Generate(TRLTransportMode_Open);
    ASSERT_TRUE(open);
    EXPECT_EQ(std::string_view(open->Buffer().data(), open->Length()), "~~~~~~~OPEN");
    const auto aes = TRLKeyText::Generate(TRLTransportMode_Aes0);
    ASSERT_TRUE(aes);
    // Seven placeholders, the four-character tag and 44 characters of key text.
    EXPECT_EQ(aes->Length(), 55u);
    EXPECT_TRUE(aes->KeyPart().starts_with("AES0"));
    EXPECT_EQ(aes->KeyPart().back(), '=');
    EXPECT_NE(aes->KeyPart(), TRLKeyText::Generate(TRLTransportMode_Aes0)->KeyPart());
}

TEST(KeyPart, IsLongEnoughForItsModeOrTheLinkRefusesIt) {
    struct Case_t {
        ETRLTransportMode eMode;
        size_t unKeyPartBytes;
        int nExpected;
    };
    // The pairs stand on either side of each limit: 68 characters for AES0 and 8 for MID0, while
    // OPEN needs no more than its tag. An unknown mode is refused at a length that has nothing to
    // do with it.
    const Case_t cases[] = {{TRLTransportMode_Aes0, 67, 1}, {TRLTransportMode_Aes0, 68, 0},
                            {TRLTransportMode_Mid0, 7, 1},  {TRLTransportMode_Mid0, 8, 0},
                            {TRLTransportMode_Open, 4, 0},  {TRLTransportMode_Unknown, 60, 1}};
    tethratest::CTestOwner owner(true);
    for (const Case_t& test : cases) {
        const auto key = TRLKeyText::Generate(
            test.eMode == TRLTransportMode_Open ? test.eMode : TRLTransportMode_Aes0);
        support::CLogCapture log;
        TRLDataLinkUDP link(owner, true, "", "", test.eMode);
        // The 7 steps over the placeholders. The full length is still passed as the second
        // argument, so a refusal has to come from the size of the span.
        EXPECT_EQ(
            link.InitCrypt(key->Buffer().first(7 + test.unKeyPartBytes), key->Length(), test.eMode),
            test.nExpected)
            << test.eMode << " " << test.unKeyPartBytes;
        EXPECT_EQ(log.Contains("Unknown / confusing key identifier"), test.nExpected != 0);
    }
}

} // namespace
