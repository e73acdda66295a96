/*
 * Finds a port by taking a lock file for it and then listening on it for a moment. The lock lasts
 * as long as its descriptor is open, so the kernel frees it even when a test crashes.
 */
#include "support/system/reservedport.h"

#include "quarn_api64/weblink/loopback.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace support {

namespace {

/// Below the range that the system hands out for outgoing connections.
constexpr uint16_t k_unFirstPort = 21000;
constexpr uint16_t k_unPortCount = 6000;

bool IsFree(uint16_t unPort) {
    const int nSocket = ListenLoopback(unPort, 1);
    if (nSocket < 0)
        return false;
    close(nSocket);
    return true;
}

} // namespace

CReservedPort::CReservedPort() {
    // Starting at the process id spreads the tests out: process 7000 begins at 22000, and the
    // search wraps round after 26999.
    const uint16_t unStart = static_cast<uint16_t>(getpid() % k_unPortCount);
    for (uint16_t unStep = 0; unStep < k_unPortCount; ++unStep) {
        const uint16_t unPort = k_unFirstPort + (unStart + unStep) % k_unPortCount;
        const std::string sLock = "/tmp/lumetra-test-port-" + std::to_string(unPort) + ".lock";
        const int nLock = open(sLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (nLock < 0)
            continue;
        // The lock keeps out other tests, which may not listen yet; the probe finds programs that
        // take no lock.
        if (flock(nLock, LOCK_EX | LOCK_NB) == 0 && IsFree(unPort)) {
            m_unPort = unPort;
            m_nLock = nLock;
            return;
        }
        close(nLock);
    }
}

CReservedPort::~CReservedPort() {
    if (m_nLock >= 0)
        close(m_nLock);
}

} // namespace support
