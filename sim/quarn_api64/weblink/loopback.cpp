#include "quarn_api64/weblink/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in MakeLoopbackAddress(uint16_t unPort) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(unPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

int ConnectLoopback(uint16_t unPort) {
    const int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = MakeLoopbackAddress(unPort);
    if (nSocket < 0 ||
        connect(nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (nSocket >= 0)
            close(nSocket);
        return -1;
    }
    const int nOn = 1;
    setsockopt(nSocket, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
    return nSocket;
}

int ListenLoopback(uint16_t unPort, int nBacklog) {
    const int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = MakeLoopbackAddress(unPort);
    if (nSocket < 0 ||
        bind(nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(nSocket, nBacklog) != 0) {
        if (nSocket >= 0)
            close(nSocket);
        return -1;
    }
    return nSocket;
}
