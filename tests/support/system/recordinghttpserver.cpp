/*
 * Serves one page from a background thread that takes one connection at a time: it reads the
 * request's head, records the path and headers, answers and closes. The mutex guards the list of
 * requests, which the test's thread copies while the server runs.
 */
#include "support/system/recordinghttpserver.h"

#include "quarn_api64/weblink/loopback.h"
#include "vrcore/strings.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace support {

CRecordingHttpServer::CRecordingHttpServer(std::string sPage) : m_sPage(std::move(sPage)) {
    m_nListener = ListenLoopback(Port(), 16);
    if (m_nListener < 0)
        throw std::runtime_error("The recording server cannot listen");
    // The thread starts last, as it uses the listener at once.
    m_thread = std::thread(&CRecordingHttpServer::Serve, this);
}

CRecordingHttpServer::~CRecordingHttpServer() {
    // The shutdown makes the blocked accept4 fail, which ends the thread's loop. The descriptor is
    // closed only after the join, so its number cannot be reused while the thread still accepts on
    // it.
    shutdown(m_nListener, SHUT_RDWR);
    m_thread.join();
    close(m_nListener);
}

std::vector<CRecordingHttpServer::Request_t> CRecordingHttpServer::GetRequests() const {
    const std::scoped_lock lock(m_mutex);
    return m_requests;
}

void CRecordingHttpServer::Serve() {
    for (int nClient; (nClient = accept4(m_nListener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        Answer(nClient);
        close(nClient);
    }
}

void CRecordingHttpServer::Answer(int nClient) {
    std::string sText;
    char buffer[4096];
    // A request may come in pieces, so this reads up to the blank line that ends the headers. A
    // client that closes early or is silent for five seconds is neither recorded nor answered.
    while (sText.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{.fd = nClient, .events = POLLIN, .revents = 0};
        if (poll(&readable, 1, 5000) <= 0)
            return;
        const ssize_t nRead = recv(nClient, buffer, sizeof(buffer), 0);
        if (nRead <= 0)
            return;
        sText.append(buffer, static_cast<size_t>(nRead));
    }
    const std::vector<std::string> lines =
        SplitString(sText.substr(0, sText.find("\r\n\r\n")), '\n');
    Request_t request;
    const std::vector<std::string> words = SplitString(lines[0], ' ');
    request.sPath = words.size() > 1 ? words[1] : "";
    for (size_t unLine = 1; unLine < lines.size(); ++unLine) {
        // The first colon splits the line: "Host: localhost:21000" gives "host" and
        // "localhost:21000".
        const size_t unColon = lines[unLine].find(':');
        if (unColon != std::string::npos)
            request.headers[StringToLower(lines[unLine].substr(0, unColon))] =
                std::string(TrimString(lines[unLine].substr(unColon + 1)));
    }
    {
        // Recorded before the answer goes out, so a test that has received the page finds its
        // request in the list.
        const std::scoped_lock lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    const std::string sAnswer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                std::to_string(m_sPage.size()) + "\r\nConnection: close\r\n\r\n" +
                                m_sPage;
    // Without MSG_NOSIGNAL, a client that has already gone could end the whole test process with
    // SIGPIPE.
    send(nClient, sAnswer.data(), sAnswer.size(), MSG_NOSIGNAL);
}

} // namespace support
