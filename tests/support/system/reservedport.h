#pragma once

#include <cstdint>

namespace support {

/// A loopback port that no other test of this machine uses while this lives, and that no other
/// program held when it was chosen: each is taken with a lock file, as tests run side by side.
class CReservedPort {
public:
    CReservedPort();
    ~CReservedPort();
    CReservedPort(const CReservedPort&) = delete;
    CReservedPort& operator=(const CReservedPort&) = delete;

    uint16_t Get() const { return m_unPort; }

private:
    uint16_t m_unPort = 0;
    int m_nLock = -1;
};

} // namespace support
