#include "tethraheadset/connectionstring.h"

#include <charconv>
#include <vector>

namespace {

std::vector<std::string_view> Split(std::string_view svText, char chSeparator) {
    std::vector<std::string_view> parts;
    for (size_t unStart = 0;;) {
        const size_t unEnd = svText.find(chSeparator, unStart);
        parts.push_back(svText.substr(unStart, unEnd - unStart));
        if (unEnd == std::string_view::npos)
            return parts;
        unStart = unEnd + 1;
    }
}

template <typename T>
std::optional<T> Number(std::string_view svText) {
    T value{};
    const auto [pEnd, error] = std::from_chars(svText.data(), svText.data() + svText.size(), value);
    if (error != std::errc() || pEnd != svText.data() + svText.size() || svText.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ConnectionString_t> ConnectionString_t::Parse(std::string_view svText) {
    // "", A, B, flags, "", "", "", tag and key.
    const auto parts = Split(svText, '~');
    if (parts.size() != 8 || !parts[0].empty() || !parts[4].empty() || !parts[5].empty() ||
        !parts[6].empty())
        return std::nullopt;
    const auto portA = Number<uint16_t>(parts[1]);
    const auto portB = Number<uint16_t>(parts[2]);
    const auto flags = Split(parts[3], ',');
    if (!portA || !portB || flags.size() != 3)
        return std::nullopt;
    ConnectionString_t connection;
    connection.usPortA = *portA;
    connection.usPortB = *portB;
    connection.bWirelessHost = flags[0] == "1";
    connection.bWorkstationLocked = flags[1] == "1";
    connection.bQoSOff = flags[2] == "1";
    connection.sKeyPart = std::string(parts[7]);
    const std::string_view svTag = parts[7].substr(0, 4);
    const size_t unKey = parts[7].size() - svTag.size();
    if (svTag == "OPEN" && unKey == 0)
        connection.eMode = TRLTransportMode_Open;
    else if (svTag == "MID0" && unKey == 44)
        connection.eMode = TRLTransportMode_Mid0;
    else if (svTag == "AES0" && unKey == 44)
        connection.eMode = TRLTransportMode_Aes0;
    else
        return std::nullopt;
    return connection;
}
