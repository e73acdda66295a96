/*
 * Feeds malformed records to the value transport and the device description reader. The transport
 * tests build chunk records whose heads claim more, less or something other than the bytes behind
 * them, hand them to ProcessPayload, and then look at the acknowledgements in the next built
 * payload, the listener counts and the stored value. The last test gives the description reader
 * texts that have no terminator. Payloads go in from blocks of their exact size, because a
 * vector's spare capacity could hide a read past the end.
 */
#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/trldevicerecords.h"

#include "wire.h"

#include <gtest/gtest.h>

#include <memory>

using namespace valuestest;

namespace {

/// A payload in a heap block of exactly its size, so that a read past it is caught.
std::unique_ptr<std::byte[]> Exact(const std::vector<std::byte>& bytes) {
    auto pBlock = std::make_unique<std::byte[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), pBlock.get());
    return pBlock;
}

// The head carries whatever total and chunk number the caller names, while unBytes alone sets how
// much body follows. That gap is what lets a test claim 128 bytes and send 10.
std::vector<std::byte> ChunkRecord(uint8_t unGeneration, uint8_t unId, uint16_t usChunk,
                                   uint32_t unTotal, size_t unBytes) {
    std::vector<std::byte> record(8 + unBytes, std::byte{0x5a});
    // The top bit is set above the generation, so generation 1 goes out as 0x81.
    const VariableChunkHead_t head{static_cast<uint8_t>(0x80 | unGeneration), unId, usChunk,
                                   unTotal};
    std::memcpy(record.data(), &head, sizeof(head));
    return record;
}

} // namespace

TEST(VariableTransportFaults, AChunkLongerThanTheBytesLeftIsDroppedWithoutOverRead) {
    struct Case_t {
        const char* pchName;
        uint32_t unTotal;
        uint16_t usChunk;
        size_t unBytesSent;
    };
    // A chunk holds 128 bytes, or what is left for the last one: chunk 2 of 300 claims 300 - 256 =
    // 44. In the third case 65535 x 128 + 128 = 0x800000, so the highest chunk number still lies
    // inside the largest total and only the absent body is wrong.
    const Case_t cases[] = {
        {"claims 128, sends 10", 300, 0, 10},
        {"last chunk claims 44, sends 43", 300, 2, 43},
        {"claims 128, sends none", 0x800000, 65535, 0},
    };
    for (const Case_t& test : cases) {
        SCOPED_TRACE(test.pchName);
        CVariableTransport headset;
        ListenerCounts_t heard;
        heard.Listen(headset, 30);
        const auto bytes = ChunkRecord(1, 30, test.usChunk, test.unTotal, test.unBytesSent);
        const auto pExact = Exact(bytes);
        headset.ProcessPayload(pExact.get(), bytes.size());
        // Listeners run while a payload is built, so the counts below mean something only after
        // this call.
        const Payload_t answer = Build(headset);
        EXPECT_TRUE(answer.acks.empty()) << "nothing is acknowledged for a lying record";
        EXPECT_EQ(heard.received[30], 0);
        EXPECT_EQ(headset.GetVariable(30, nullptr, 0), -1);
    }
}

TEST(VariableTransportFaults, ATotalThatChangesWithinAGenerationCannotOverflowTheValue) {
    CVariableTransport headset;
    ListenerCounts_t heard;
    heard.Listen(headset, 30);
    // Chunk 0 of a 200-byte value starts the assembly; chunk 1 then claims a total of 300, so
    // its 128 bytes would land from offset 128 to 256 of a 200-byte buffer.
    auto bytes = ChunkRecord(1, 30, 0, 200, 128);
    const auto lying = ChunkRecord(1, 30, 1, 300, 128);
    bytes.insert(bytes.end(), lying.begin(), lying.end());
    // The honest chunk 1 follows the lying one in the same payload and claims 200 - 128 = 72
    // bytes. It is read only if the lying record is skipped by its own length and does not end the
    // parse.
    const auto honest = ChunkRecord(1, 30, 1, 200, 72);
    bytes.insert(bytes.end(), honest.begin(), honest.end());
    const auto pExact = Exact(bytes);
    headset.ProcessPayload(pExact.get(), bytes.size());

    const Payload_t answer = Build(headset);
    // Three records went in and two are acknowledged: chunk 0 and the honest chunk 1.
    ASSERT_EQ(answer.acks.size(), 2u);
    EXPECT_EQ(answer.acks[0].usChunk, 0);
    EXPECT_EQ(answer.acks[1].usChunk, 1);
    EXPECT_EQ(heard.received[30], 1);
    EXPECT_EQ(Received(headset, 30).size(), 200u);
}

TEST(VariableTransportFaults, ShortHeadsAndImpossibleChunksEndTheParse) {
    struct Case_t {
        const char* pchName;
        std::vector<std::byte> bytes;
    };
    const auto Cut = [](std::vector<std::byte> bytes, size_t unLength) {
        bytes.resize(unLength);
        return bytes;
    };
    // The first case cuts a 12-byte record to 6, less than the 8-byte head. 0x800001 is one byte
    // above the limit. Chunk 3 of 300 would start at 384, past the end, since 300 bytes have only
    // chunks 0 to 2.
    const Case_t cases[] = {
        {"head of 6 bytes", Cut(ChunkRecord(1, 30, 0, 4, 4), 6)},
        {"total above 8 MiB", ChunkRecord(1, 30, 0, 0x800001, 128)},
        {"chunk beyond the total", ChunkRecord(1, 30, 3, 300, 128)},
        {"empty total", ChunkRecord(1, 30, 0, 0, 0)},
    };
    for (const Case_t& test : cases) {
        SCOPED_TRACE(test.pchName);
        CVariableTransport headset;
        const auto pExact = Exact(test.bytes);
        headset.ProcessPayload(pExact.get(), test.bytes.size());
        EXPECT_TRUE(Build(headset).acks.empty());
        EXPECT_EQ(headset.GetVariable(30, nullptr, 0), -1);
    }
}

TEST(DeviceRecordFaults, DescriptionTextsWithoutTerminatorEndWithinTheirField) {
    // 1160 is the exact layout: the 4-byte mask, nine texts of 128 bytes and one 4-byte angle.
    std::vector<std::byte> bytes(1160, std::byte{'A'});
    const uint32_t unAll = 0x3ff;
    // The mask replaces the first four letters. All ten presence bits are set, because the serial
    // reads as empty when its bit is clear.
    std::memcpy(bytes.data(), &unAll, sizeof(unAll));
    const auto description = TRLReadStaticProps(bytes);
    ASSERT_TRUE(description);
    for (const TRLDescriptionText_t* pText :
         {&description->trackingSystemName, &description->serialNumber,
          &description->manufacturerName, &description->modelNumber, &description->renderModelName,
          &description->resourceRoot, &description->inputProfilePath, &description->controllerType,
          &description->deviceType})
        EXPECT_EQ(std::strlen(pText->data()), 127u);
    // The serial has to stop at 127 characters too and not run on into the manufacturer name
    // behind it.
    EXPECT_EQ(TRLSerialFromDescription(*description).size(), 127u);
}
