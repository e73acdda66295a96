#pragma once

#include "support/privatefolders.h"

#include <cstdint>
#include <map>
#include <string>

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

struct HttpResponse_t {
    int nStatus = 0;                            ///< 0 without an answer.
    std::map<std::string, std::string> headers; ///< Names in lower case.
    std::string sBody;
};

struct HttpRequest_t {
    std::string sMethod = "GET";
    std::string sPath = "/";
    /// "Host" is "127.0.0.1:<port>" unless given; an empty value leaves the header out.
    std::map<std::string, std::string> headers;
    std::string sBody;
};

/// One request on a connection of its own to 127.0.0.1.
HttpResponse_t SendHttpRequest(uint16_t unPort, const HttpRequest_t& request);

} // namespace support
