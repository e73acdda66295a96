/*
 * Sends and receives feature reports over either of two transports, chosen by what the path turns
 * out to be: hidapi for a character device, a packet socket for a socket node. Both report methods
 * test m_pDevice first and otherwise go through Exchange, which pairs a request with its answer by
 * sequence number. Failures come back as a null handle or a negative result, as with hidapi.
 */
#include "statuspanel/hid/hidhandle.h"

#include "os/system.h"

#include <hidapi.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tovask {
namespace {

/// As long as hidapi waits on a real node: the kernel gives a USB control transfer 5 s. A device
/// that is there answers long before, even on a loaded machine; this only bounds one that hung.
constexpr auto k_socketAnswerWait = std::chrono::seconds(5);

} // namespace

std::unique_ptr<CHidHandle> CHidHandle::Open(const std::string& sPath) {
    const std::string sNode = os::GetSystemPath(sPath);
    struct stat status;
    // stat follows symbolic links, so a link to a device node or a socket is judged by its target.
    if (stat(sNode.c_str(), &status) != 0)
        return nullptr;
    if (S_ISSOCK(status.st_mode)) {
        auto socket = os::CPacketSocket::ConnectToPath(sNode, os::CDeadline(k_socketAnswerWait));
        if (!socket)
            return nullptr;
        return std::unique_ptr<CHidHandle>(new CHidHandle(*std::move(socket)));
    }
    // Any other kind of file, such as a regular one, is refused before hidapi sees it.
    if (!S_ISCHR(status.st_mode))
        return nullptr;
    hid_device* pDevice = hid_open_path(sNode.c_str());
    return pDevice ? std::unique_ptr<CHidHandle>(new CHidHandle(pDevice)) : nullptr;
}

CHidHandle::~CHidHandle() {
    // Null for a handle on a socket, which has nothing for hidapi to close.
    if (m_pDevice)
        hid_close(m_pDevice);
}

// Sends the kind byte, the sequence number and the body as one packet, then waits for the answer
// with the same number. The result is the answer's full length without the number, even if less
// fits into the caller's span; nullopt means that sending or receiving failed.
std::optional<size_t> CHidHandle::Exchange(uint8_t unKind, std::span<const uint8_t> body,
                                           std::span<uint8_t> answer) {
    const hidsocket::Sequence_t unSequence = ++m_unLastSequence;
    std::vector<uint8_t> request(hidsocket::k_unRequestHeaderBytes);
    request[0] = unKind;
    hidsocket::PutSequence(unSequence, std::span(request).subspan(1));
    request.insert(request.end(), body.begin(), body.end());
    // One deadline covers the send and all receives, so a run of stale answers cannot prolong the
    // wait.
    const os::CDeadline deadline(k_socketAnswerWait);
    if (!m_socket->Send(std::as_bytes(std::span(request)), deadline))
        return std::nullopt;
    std::array<uint8_t, hidsocket::k_unSequenceBytes + hidsocket::k_unMostReportBytes> received;
    for (;;) {
        const auto got = m_socket->Receive(std::as_writable_bytes(std::span(received)), deadline);
        if (!got)
            return std::nullopt;
        const std::span<const uint8_t> message(received.data(), got->unSize);
        // Anything else is what a request given up before this one still had coming.
        if (hidsocket::ReadSequence(message) != unSequence)
            continue;
        const std::span<const uint8_t> bytes = message.subspan(hidsocket::k_unSequenceBytes);
        std::copy_n(bytes.begin(), std::min(bytes.size(), answer.size()), answer.begin());
        return bytes.size();
    }
}

int CHidHandle::GetFeatureReport(uint8_t* pReport, size_t unSize) {
    if (m_pDevice)
        return hid_get_feature_report(m_pDevice, pReport, unSize);
    // The caller must put the report id into the first byte, as hidapi expects too; here it is the
    // whole request body.
    const uint8_t unReportId = pReport[0];
    const std::optional<size_t> unAnswered =
        Exchange(hidsocket::k_unGetFeature, std::span(&unReportId, 1), std::span(pReport, unSize));
    // An empty answer counts as a failure, so a result of 0 is not returned on this path.
    if (!unAnswered || *unAnswered == 0)
        return -1;
    // Exchange may report more bytes than it copied, so the count is limited to what the buffer
    // holds.
    return static_cast<int>(std::min(*unAnswered, unSize));
}

int CHidHandle::SendFeatureReport(const uint8_t* pReport, size_t unSize) {
    if (m_pDevice)
        return hid_send_feature_report(m_pDevice, pReport, unSize);
    // Starts as a failure value, so the status reads as success only if the answer overwrites it
    // with 0.
    uint8_t unStatus = 1;
    const std::optional<size_t> unAnswered =
        Exchange(hidsocket::k_unSetFeature, std::span(pReport, unSize), std::span(&unStatus, 1));
    // Only an answer of exactly one zero byte is success; the full report size is then returned,
    // like hidapi's count of bytes written.
    return unAnswered == 1u && unStatus == 0 ? static_cast<int>(unSize) : -1;
}

} // namespace tovask
