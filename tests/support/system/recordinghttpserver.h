#pragma once

#include "support/system/reservedport.h"

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

/// A web server of somebody else's on another loopback port: it answers every GET with one page
/// and keeps the headers of every request, so that a test sees what a browser sent it.
class CRecordingHttpServer {
public:
    struct Request_t {
        std::string sPath;
        std::map<std::string, std::string> headers; ///< Names in lower case.
    };

    explicit CRecordingHttpServer(std::string sPage);
    ~CRecordingHttpServer();

    uint16_t Port() const { return m_port.Get(); }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(Port()); }
    std::vector<Request_t> GetRequests() const;

private:
    void Serve();
    void Answer(int nClient);

    CReservedPort m_port;
    const std::string m_sPage;
    int m_nListener = -1;
    mutable std::mutex m_mutex;
    std::vector<Request_t> m_requests;
    std::thread m_thread;
};

} // namespace support
