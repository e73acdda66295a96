/*
 * Gathers hexadecimal writes for one attribute handle and hands them over as a single
 * "gatt_packets" request.
 */
#include "packetwrites.h"

#include <regex>

namespace dezedozu {
namespace {

const std::regex k_writePattern("^-H ([0-9A-F]{4}) ([0-9A-F]+)$");

} // namespace

bool CPacketWrites::Queue(const std::string& sArguments) {
    std::smatch match;
    // An odd digit count would leave half a byte: "-H 0010 ABCD" queues "ABCD", "-H 0010 ABC" is
    // refused and leaves the batch unchanged.
    if (!std::regex_match(sArguments, match, k_writePattern) || match[2].length() % 2 != 0)
        return false;
    const auto unHandle = static_cast<uint16_t>(std::stoul(match[1].str(), nullptr, 16));
    // One batch is for one attribute; its writes keep their order.
    if (!m_values.empty() && unHandle != m_unHandle)
        return false;
    m_unHandle = unHandle;
    m_values.push_back(match[2].str());
    return true;
}

bool CPacketWrites::Flush(const std::string& sAddress, const Request_t& request) {
    if (m_values.empty())
        return true;
    Json::Value packets;
    packets["op"] = "gatt_packets";
    packets["address"] = sAddress;
    packets["handle"] = m_unHandle;
    Json::Value& values = packets["values"] = Json::arrayValue;
    for (const std::string& sValue : m_values)
        values.append(sValue);
    // Cleared before the request goes out, so a batch lost with the link is not sent again by a
    // later Flush.
    m_values.clear();
    return request(packets).has_value();
}

} // namespace dezedozu
