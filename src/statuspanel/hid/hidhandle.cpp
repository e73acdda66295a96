#include "statuspanel/hid/hidhandle.h"

#include "os/system.h"
#include "statuspanel/hid/hidsocketprotocol.h"

#include <hidapi.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace tovask {
namespace {

/// A device that is there answers at once; this only bounds one that has hung.
constexpr auto k_socketAnswerWait = std::chrono::milliseconds(100);

} // namespace

std::unique_ptr<CHidHandle> CHidHandle::Open(const std::string& sPath) {
    const std::string sNode = os::GetSystemPath(sPath);
    struct stat status;
    if (stat(sNode.c_str(), &status) != 0)
        return nullptr;
    if (S_ISSOCK(status.st_mode)) {
        auto socket = os::CPacketSocket::ConnectToPath(sNode, os::CDeadline(k_socketAnswerWait));
        if (!socket)
            return nullptr;
        return std::unique_ptr<CHidHandle>(new CHidHandle(*std::move(socket)));
    }
    if (!S_ISCHR(status.st_mode))
        return nullptr;
    hid_device* pDevice = hid_open_path(sNode.c_str());
    return pDevice ? std::unique_ptr<CHidHandle>(new CHidHandle(pDevice)) : nullptr;
}

CHidHandle::~CHidHandle() {
    if (m_pDevice)
        hid_close(m_pDevice);
}

int CHidHandle::GetFeatureReport(uint8_t* pReport, size_t unSize) {
    if (m_pDevice)
        return hid_get_feature_report(m_pDevice, pReport, unSize);
    const uint8_t request[] = {hidsocket::k_unGetFeature, pReport[0]};
    if (!m_socket->Send(std::as_bytes(std::span(request)), os::CDeadline(k_socketAnswerWait)))
        return -1;
    uint8_t answer[hidsocket::k_unMostReportBytes];
    const auto received = m_socket->Receive(std::as_writable_bytes(std::span(answer)),
                                            os::CDeadline(k_socketAnswerWait));
    if (!received || received->unSize == 0)
        return -1;
    const size_t unCopied = std::min(received->unSize, unSize);
    std::copy_n(answer, unCopied, pReport);
    return static_cast<int>(unCopied);
}

int CHidHandle::SendFeatureReport(const uint8_t* pReport, size_t unSize) {
    if (m_pDevice)
        return hid_send_feature_report(m_pDevice, pReport, unSize);
    std::vector<uint8_t> request{hidsocket::k_unSetFeature};
    request.insert(request.end(), pReport, pReport + unSize);
    if (!m_socket->Send(std::as_bytes(std::span(request)), os::CDeadline(k_socketAnswerWait)))
        return -1;
    uint8_t unStatus = 1;
    const auto received = m_socket->Receive(std::as_writable_bytes(std::span(&unStatus, 1)),
                                            os::CDeadline(k_socketAnswerWait));
    return received && received->unSize == 1 && unStatus == 0 ? static_cast<int>(unSize) : -1;
}

} // namespace tovask
