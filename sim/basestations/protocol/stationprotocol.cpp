/*
 * Holds what the two ends of the simulator's socket share: the exchange of lines, hexadecimal
 * text, the update address and the firmware package with its checksum. CStationLink::Request sends
 * one JSON object through SendLine and then waits in ReceiveLine, which collects bytes until a
 * newline is there. Bytes beyond that newline stay in the pending text, so the same text has to go
 * with the same socket from call to call. MakeFirmwarePackage and ParseFirmwarePackage mirror each
 * other around ImageCrc.
 */
#include "basestations/protocol/stationprotocol.h"

#include "vrcore/json.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace basestations {
namespace {

/// No line of the protocol comes near this; a longer one is a broken peer.
constexpr size_t k_unMostLineBytes = 1 << 20;

bool IsHexAddress(const std::string& sAddress) {
    if (sAddress.size() != 12)
        return false;
    for (char ch : sAddress)
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return false;
    return true;
}

} // namespace

std::string GetUpdateModeAddress(const std::string& sAddress) {
    if (!IsHexAddress(sAddress))
        return sAddress;
    const unsigned long ulLastByte = std::strtoul(sAddress.substr(10).c_str(), nullptr, 16);
    char achLast[3];
    // Nothing carries into the byte before: a last byte of 9f becomes A0, and FF becomes 00. Two
    // digits and the terminating zero fill the three characters.
    std::snprintf(achLast, sizeof(achLast), "%02X", static_cast<unsigned>((ulLastByte + 1) & 0xFF));
    std::string sResult = sAddress.substr(0, 10) + achLast;
    for (char& ch : sResult)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return sResult;
}

uint32_t ImageCrc(std::span<const uint8_t> image) {
    // The inner call gives zlib's starting value, 0, which is also the result for an empty image.
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), image.data(), static_cast<uInt>(image.size())));
}

std::optional<FirmwarePackageHeader_t> ParseFirmwarePackage(std::span<const uint8_t> package) {
    FirmwarePackageHeader_t header;
    if (package.size() < sizeof(header))
        return std::nullopt;
    // Copied out, as the package's bytes need not be aligned for the header's 32-bit fields.
    std::memcpy(&header, package.data(), sizeof(header));
    const auto image = package.subspan(sizeof(header));
    // The size has to match exactly, so extra bytes at the end are refused just as missing ones
    // are.
    if (header.unMagic != FirmwarePackageHeader_t::k_unMagic ||
        image.size() != header.unImageSize || ImageCrc(image) != header.unImageCrc)
        return std::nullopt;
    return header;
}

std::vector<uint8_t> MakeFirmwarePackage(uint32_t unVersion, std::span<const uint8_t> image) {
    const FirmwarePackageHeader_t header{.unVersion = unVersion,
                                         .unImageSize = static_cast<uint32_t>(image.size()),
                                         .unImageCrc = ImageCrc(image)};
    std::vector<uint8_t> package(sizeof(header) + image.size());
    std::memcpy(package.data(), &header, sizeof(header));
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!image.empty())
        std::memcpy(package.data() + sizeof(header), image.data(), image.size());
    return package;
}

std::string BytesToHex(std::span<const uint8_t> bytes) {
    static constexpr char k_achDigits[] = "0123456789ABCDEF";
    std::string sHex;
    sHex.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        sHex.push_back(k_achDigits[byte >> 4]);
        sHex.push_back(k_achDigits[byte & 0xF]);
    }
    return sHex;
}

std::optional<std::vector<uint8_t>> HexToBytes(std::string_view svHex) {
    if (svHex.size() % 2)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(svHex.size() / 2);
    auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9')
            return ch - '0';
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    };
    for (size_t i = 0; i < svHex.size(); i += 2) {
        const int nHigh = digit(svHex[i]), nLow = digit(svHex[i + 1]);
        if (nHigh < 0 || nLow < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(nHigh << 4 | nLow));
    }
    return bytes;
}

bool SendLine(os::CLocalSocket& socket, const Json::Value& message, os::CDeadline deadline) {
    // The receiver cuts at the first newline, so the JSON text itself must not contain one.
    const std::string sLine = Json_ToCompactString(message) + "\n";
    return static_cast<bool>(socket.Send(std::as_bytes(std::span(sLine)), deadline));
}

std::optional<Json::Value> ReceiveLine(os::CLocalSocket& socket, std::string& sPending,
                                       os::CDeadline deadline) {
    size_t unEnd;
    while ((unEnd = sPending.find('\n')) == std::string::npos) {
        // Tested before each receive, so one more buffer of 4096 bytes can still carry the text
        // past the limit.
        if (sPending.size() > k_unMostLineBytes)
            return std::nullopt;
        std::byte buffer[4096];
        auto received = socket.Receive(buffer, deadline);
        if (!received || *received == 0)
            return std::nullopt;
        sPending.append(reinterpret_cast<const char*>(buffer), *received);
    }
    Json::Value message;
    // Parsed before the erase below, because the view points into sPending.
    const bool bParsed =
        Json_ParseString(std::string_view(sPending).substr(0, unEnd), message) == JsonResult_Ok;
    // The line is dropped even when it did not parse, so that the next call starts at the
    // following line.
    sPending.erase(0, unEnd + 1);
    if (!bParsed || !message.isObject())
        return std::nullopt;
    return message;
}

std::optional<CStationLink> CStationLink::Connect(os::CDeadline deadline) {
    auto socket = os::CLocalSocket::Connect(k_pchSimulatorSocketName, deadline);
    if (!socket)
        return std::nullopt;
    return CStationLink(std::move(*socket));
}

std::optional<Json::Value> CStationLink::Request(const Json::Value& request,
                                                 os::CDeadline deadline) {
    // An answer is matched to its request by order alone, so two requests must not overlap on one
    // link.
    if (!SendLine(m_socket, request, deadline))
        return std::nullopt;
    return ReceiveLine(m_socket, m_sPending, deadline);
}

} // namespace basestations
