// Writes the committed inputs of the streaming link's targets with the link's own writers:
// "tethra_fuzz_seeds CORPUS-FOLDER" fills CORPUS-FOLDER/tethra*_fuzz/. The inputs are laid out as
// each target's header says.

#include "fuzz/support/tethradatagrams.h"

#include "tethra/driver_tethra/link/trlaudiorecords.h"
#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes_t = std::vector<std::byte>;

constexpr uint8_t k_unSealFlag = 0x80;

void Append(Bytes_t& into, std::span<const std::byte> bytes) {
    into.insert(into.end(), bytes.begin(), bytes.end());
}

void AppendRecord(Bytes_t& into, uint8_t unClass, uint8_t unType, uint16_t usSequence,
                  std::string_view svPayload, uint16_t usExtra = 0) {
    const TRLRecordPtr pRecord =
        TRLNewRecord(unClass, unType, usSequence, static_cast<uint16_t>(svPayload.size()));
    pRecord->header.usExtra = usExtra;
    std::memcpy(pRecord->payload, svPayload.data(), svPayload.size());
    Append(into, pRecord->Wire());
}

/// A greeting, the first two reliable messages, an acknowledgement and a filler record.
Bytes_t Records() {
    Bytes_t records;
    AppendRecord(records, TRLRecordClass_Session, 1, 0, std::string(16, '\x01'));
    AppendRecord(records, TRLRecordClass_Reliable, 0x0D, 1, "value one");
    AppendRecord(records, TRLRecordClass_Reliable, 0x0D, 2, "value two");
    AppendRecord(records, TRLRecordClass_Acknowledgement, 0, 1, "");
    AppendRecord(records, TRLRecordClass_Filler, 0, 0, "pad");
    AppendRecord(records, TRLRecordClass_DebugText, 6, 0, "0000debug");
    return records;
}

/// One record of each further kind that a headset may send, with the header fields that its kind
/// reads: each is a datagram of its own, so that the fuzzer starts from every kind.
struct RecordKind_t {
    const char* pchName;
    uint8_t unClass;
    uint8_t unType;
    uint16_t usSequence;
    std::string_view svPayload;
    uint16_t usExtra;
};

constexpr uint16_t k_usStereo48k = TRLAudioFormat::Pack(2, 48000);
constexpr std::string_view k_svSamples =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

constexpr RecordKind_t k_recordKinds[] = {
    {"fec_control", TRLRecordClass_FECControl, TRLFECControl_FrameAcknowledgement, 7,
     std::string_view("\x07\0\0\0\x01\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0\x05\0\0\0", 24), 0},
    {"video", TRLRecordClass_Video, TRLVideoRecord_Packet, 7, k_svSamples, 1},
    {"audio", TRLRecordClass_Audio, k_unTRLAudioSubtypeFromClient, 1, k_svSamples, k_usStereo48k},
    {"audio_parity_groups", TRLRecordClass_AudioParityGroups,
     k_unTRLAudioSubtypeGrouped | k_unTRLAudioSubtypeFromClient, 1, k_svSamples, k_usStereo48k},
    {"audio_parity_groups_exact", TRLRecordClass_AudioParityGroupsExact,
     k_unTRLAudioSubtypeGrouped | k_unTRLAudioSubtypeFromClient, 1, k_svSamples, 60},
    {"host_info_request", TRLRecordClass_HostInfoRequest, 0, 0, "", 0},
    {"reply_to_sender", TRLRecordClass_ReplyToSender, 0, 0, "ping", 0},
};

void Write(const std::filesystem::path& file, const Bytes_t& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes_t Text(std::string_view svText) {
    const auto bytes = std::as_bytes(std::span(svText));
    return {bytes.begin(), bytes.end()};
}

void AppendChunk(Bytes_t& into, uint8_t unFlags, std::span<const std::byte> bytes) {
    const auto usLength = static_cast<uint16_t>(bytes.size());
    into.push_back(static_cast<std::byte>(unFlags));
    into.push_back(static_cast<std::byte>(usLength & 0xFF));
    into.push_back(static_cast<std::byte>(usLength >> 8));
    Append(into, bytes);
}

} // namespace

int main(int nArgs, char** ppchArgs) {
    if (nArgs != 2) {
        std::fprintf(stderr, "usage: tethra_fuzz_seeds CORPUS-FOLDER\n");
        return 2;
    }
    const std::filesystem::path corpus = ppchArgs[1];
    const auto pEngine = fuzz::TethraTestEngine();
    const Bytes_t records = Records();

    for (const ETRLTransportMode eMode :
         {TRLTransportMode_Open, TRLTransportMode_Mid0, TRLTransportMode_Aes0}) {
        const std::string sTag = TransportModeTag(eMode);
        const auto datagram = fuzz::SealTethraDatagram(eMode, records, 0x0102, pEngine.get());

        Bytes_t wire{static_cast<std::byte>(eMode)};
        Append(wire, *datagram);
        Write(corpus / "tethradatagram_fuzz" / (sTag + "_datagram"), wire);
        Bytes_t unsealed{static_cast<std::byte>(eMode | k_unSealFlag)};
        Append(unsealed, records);
        Write(corpus / "tethradatagram_fuzz" / (sTag + "_records_to_seal"), unsealed);

        // The headset greets, a datagram as it came off the wire follows, then a second port.
        Bytes_t link{static_cast<std::byte>(eMode)};
        AppendChunk(link, 1, records);
        AppendChunk(link, 0, *datagram);
        AppendChunk(link, 3, records);
        Write(corpus / "tethralink_fuzz" / (sTag + "_greeting_and_second_port"), link);

        Bytes_t everyKind{static_cast<std::byte>(eMode)};
        AppendChunk(everyKind, 1, records);
        for (const RecordKind_t& kind : k_recordKinds) {
            Bytes_t record;
            AppendRecord(record, kind.unClass, kind.unType, kind.usSequence, kind.svPayload,
                         kind.usExtra);
            Bytes_t sealed{static_cast<std::byte>(eMode | k_unSealFlag)};
            Append(sealed, record);
            Write(corpus / "tethradatagram_fuzz" / (sTag + "_" + kind.pchName), sealed);
            AppendChunk(everyKind, 1, record);
        }
        Write(corpus / "tethralink_fuzz" / (sTag + "_every_kind_of_record"), everyKind);
    }

    const std::string sKey(k_svTRLTestKeyText);
    Write(corpus / "tethrakeytext_fuzz" / "test_key", Text("\x40" + sKey));
    Write(corpus / "tethrakeytext_fuzz" / "aes0_key_part", Text("\x40"
                                                                "AES0" +
                                                                sKey));
    Write(corpus / "tethrakeytext_fuzz" / "mid0_key_text", Text("\x40~~~~~~~MID0" + sKey));
    return 0;
}
