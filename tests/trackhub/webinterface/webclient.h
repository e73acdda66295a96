#pragma once

#include "support/privatefolders.h"

#include <cstdint>
#include <map>
#include <string>

namespace support {

struct HttpResponse_t {
    int nStatus = 0;                            ///< 0 without an answer.
    std::map<std::string, std::string> headers; ///< Names in lower case; repeats joined by ", ".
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
