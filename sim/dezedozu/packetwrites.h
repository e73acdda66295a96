#pragma once

// Writes without response, as the link box's radio sends them: they queue, in order, and go to
// the station together, ahead of the next command that waits for an answer, or once enough of
// them have gathered. The library hears nothing back for them; a link that drops while they go
// is seen by the next command.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dezedozu {

class CPacketWrites {
public:
    /// Sends a request to the station simulator; nothing when the connection broke.
    using Request_t = std::function<std::optional<Json::Value>(const Json::Value&)>;

    /// The arguments of a "WRITE_WO_RESP" command; false when they do not parse.
    bool Queue(const std::string& sArguments);
    bool IsFull() const { return m_values.size() >= k_unLargestBatch; }
    /// Sends what is queued to the connected station; false when the link dropped on the way.
    bool Flush(const std::string& sAddress, const Request_t& request);

private:
    static constexpr size_t k_unLargestBatch = 64;

    uint16_t m_unHandle = 0;
    std::vector<std::string> m_values;
};

} // namespace dezedozu
