/*
 * Sends one HTTP request over a bare loopback socket and parses what comes back, so that tests
 * decide the exact path and headers. SendHttpRequest asks the server to close the connection,
 * reads until it does, and hands the whole text to ParseResponse. A failed connection or an answer
 * without a complete head gives status 0.
 */
#include "webclient.h"

#include "quarn_api64/weblink/loopback.h"
#include "support/waitfor.h"
#include "vrcore/strings.h"

#include <sys/socket.h>
#include <unistd.h>

namespace support {

namespace {

int ConnectTo(uint16_t unPort) {
    const int nSocket = ConnectLoopback(unPort);
    if (nSocket < 0)
        return -1;
    // A server that never answers fails the test instead of holding it.
    const auto patience = std::chrono::duration_cast<std::chrono::seconds>(k_patience);
    const timeval timeout{.tv_sec = patience.count(), .tv_usec = 0};
    // The limit holds for each recv, not for the whole answer.
    setsockopt(nSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return nSocket;
}

HttpResponse_t ParseResponse(const std::string& sText) {
    HttpResponse_t response;
    const size_t unEnd = sText.find("\r\n\r\n");
    if (unEnd == std::string::npos)
        return response;
    const std::vector<std::string> lines = SplitString(sText.substr(0, unEnd), '\n');
    if (lines.empty() || lines[0].find(' ') == std::string::npos)
        return response;
    // "HTTP/1.1 403 Forbidden" gives 403: atoi starts after the first space and stops at the next.
    response.nStatus = std::atoi(lines[0].c_str() + lines[0].find(' ') + 1);
    for (size_t unLine = 1; unLine < lines.size(); ++unLine) {
        const size_t unColon = lines[unLine].find(':');
        if (unColon == std::string::npos)
            continue;
        // A repeated header is one list, as HTTP reads it.
        std::string& sValue = response.headers[StringToLower(lines[unLine].substr(0, unColon))];
        sValue += (sValue.empty() ? "" : ", ") +
                  std::string(TrimString(lines[unLine].substr(unColon + 1)));
    }
    response.sBody = sText.substr(unEnd + 4);
    return response;
}

} // namespace

HttpResponse_t SendHttpRequest(uint16_t unPort, const HttpRequest_t& request) {
    const int nSocket = ConnectTo(unPort);
    if (nSocket < 0)
        return {};
    std::map<std::string, std::string> headers = request.headers;
    // Keeps a Host from the caller, even an empty one, which the loop below then leaves out.
    headers.try_emplace("Host", "127.0.0.1:" + std::to_string(unPort));
    // Overrides the caller, because the read loop ends only when the connection does or a read
    // fails.
    headers["Connection"] = "close";
    if (!request.sBody.empty() || request.sMethod == "POST")
        headers["Content-Length"] = std::to_string(request.sBody.size());
    std::string sText = request.sMethod + " " + request.sPath + " HTTP/1.1\r\n";
    for (const auto& [sName, sValue] : headers) {
        if (!sValue.empty())
            sText += sName + ": " + sValue + "\r\n";
    }
    sText += "\r\n" + request.sBody;
    // With MSG_NOSIGNAL a connection closed by the server gives an error here instead of a SIGPIPE
    // that ends the test program.
    send(nSocket, sText.data(), sText.size(), MSG_NOSIGNAL);

    std::string sAnswer;
    char buffer[16384];
    for (ssize_t nRead; (nRead = recv(nSocket, buffer, sizeof(buffer), 0)) > 0;)
        sAnswer.append(buffer, static_cast<size_t>(nRead));
    close(nSocket);
    return ParseResponse(sAnswer);
}

} // namespace support
