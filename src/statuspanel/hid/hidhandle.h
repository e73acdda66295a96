#pragma once

#include "os/packetsocket.h"
#include "statuspanel/hid/hidsocketprotocol.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct hid_device_;

namespace tovask {

/// An open HID node. Where a test root puts a Unix socket in the node's place, the stand-in of
/// the device behind it answers the feature reports; a character device goes through hidapi.
class CHidHandle {
public:
    /// Null when the node cannot be opened.
    static std::unique_ptr<CHidHandle> Open(const std::string& sPath);
    ~CHidHandle();

    /// The report with its id first; the bytes read, or -1.
    int GetFeatureReport(uint8_t* pReport, size_t unSize);
    /// The bytes sent, or -1.
    int SendFeatureReport(const uint8_t* pReport, size_t unSize);

private:
    explicit CHidHandle(hid_device_* pDevice) : m_pDevice(pDevice) {}
    explicit CHidHandle(os::CPacketSocket socket) : m_socket(std::move(socket)) {}

    /// One request to the stand-in behind a socket node: the length of its answer, of which what
    /// fits is copied into the buffer, or nothing when none came in time.
    std::optional<size_t> Exchange(uint8_t unKind, std::span<const uint8_t> body,
                                   std::span<uint8_t> answer);

    hid_device_* m_pDevice = nullptr;
    std::optional<os::CPacketSocket> m_socket;
    hidsocket::Sequence_t m_unLastSequence = 0;
};

} // namespace tovask
