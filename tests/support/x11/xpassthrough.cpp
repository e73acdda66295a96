#include "support/x11/xpassthrough.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>

namespace support {
namespace {

constexpr int k_nFirstDisplay = 100;
constexpr int k_nLastDisplay = 999;
/// No extension has this many requests.
constexpr uint8_t k_unUnknownMinorOpcode = 0xFF;
constexpr size_t k_unSetupHeaderBytes = 12;

std::string SocketName(int nDisplay) {
    return "/tmp/.X11-unix/X" + std::to_string(nDisplay);
}

/// ":N" or ":N.S" gives N.
int ParseDisplayNumber(const char* pchDisplay) {
    if (!pchDisplay || pchDisplay[0] != ':')
        throw std::runtime_error("DISPLAY names no local display");
    return std::atoi(pchDisplay + 1);
}

sockaddr_un MakeAddress(const std::string& sName, bool bAbstract, socklen_t& unLength) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t unOffset = bAbstract ? 1 : 0;
    std::memcpy(address.sun_path + unOffset, sName.data(), sName.size());
    unLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + unOffset + sName.size() +
                                      (bAbstract ? 0 : 1));
    return address;
}

/// Connected, non-blocking; -1 when neither the abstract nor the file socket answers.
int ConnectUpstream(int nDisplay) {
    for (const bool bAbstract : {true, false}) {
        const int nSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t unLength = 0;
        const sockaddr_un address = MakeAddress(SocketName(nDisplay), bAbstract, unLength);
        if (connect(nSocket, reinterpret_cast<const sockaddr*>(&address), unLength) == 0) {
            fcntl(nSocket, F_SETFL, O_NONBLOCK);
            return nSocket;
        }
        close(nSocket);
    }
    return -1;
}

uint32_t ReadCard(const std::string& sBytes, size_t unAt, size_t unSize, bool bLittleEndian) {
    uint32_t unValue = 0;
    for (size_t i = 0; i < unSize; ++i) {
        const auto unByte =
            static_cast<uint8_t>(sBytes[unAt + (bLittleEndian ? unSize - 1 - i : i)]);
        unValue = unValue << 8 | unByte;
    }
    return unValue;
}

constexpr size_t Pad4(size_t unBytes) {
    return (unBytes + 3) & ~size_t{3};
}

/// One direction's bytes not yet written.
struct Outbound_t {
    int nSocket = -1;
    std::string sQueued;

    /// False when the peer is gone.
    bool Flush() {
        while (!sQueued.empty()) {
            const ssize_t nWritten = send(nSocket, sQueued.data(), sQueued.size(), MSG_NOSIGNAL);
            if (nWritten < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            sQueued.erase(0, static_cast<size_t>(nWritten));
        }
        return true;
    }
};

} // namespace

struct CXPassThrough::Connection_t {
    Outbound_t toClient;
    Outbound_t toServer;
    std::string sFromClient; ///< Bytes of a request that has not come whole yet.
    bool bSetupPassed = false;
    bool bLittleEndian = true;

    ~Connection_t() {
        close(toClient.nSocket);
        close(toServer.nSocket);
    }
};

CXPassThrough::CXPassThrough() {
    const char* pchUpstream = std::getenv("DISPLAY");
    m_sUpstream = pchUpstream ? pchUpstream : "";
    const int nUpstream = ParseDisplayNumber(pchUpstream);
    if (const int nProbe = ConnectUpstream(nUpstream); nProbe >= 0)
        close(nProbe);
    else
        throw std::runtime_error("the X server of " + m_sUpstream + " does not answer");

    // A display number is taken as X servers take one: by its lock file, then its socket.
    for (int nDisplay = k_nFirstDisplay; nDisplay <= k_nLastDisplay && m_nListener < 0;
         ++nDisplay) {
        const std::string sLock = "/tmp/.X" + std::to_string(nDisplay) + "-lock";
        const int nLock = open(sLock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (nLock < 0)
            continue;
        const std::string sPid = std::to_string(getpid());
        const std::string sLine =
            std::string(10 - std::min<size_t>(10, sPid.size()), ' ') + sPid + "\n";
        static_cast<void>(write(nLock, sLine.data(), sLine.size()));
        close(nLock);

        const int nListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        socklen_t unLength = 0;
        const sockaddr_un address = MakeAddress(SocketName(nDisplay), true, unLength);
        if (bind(nListener, reinterpret_cast<const sockaddr*>(&address), unLength) == 0 &&
            listen(nListener, 16) == 0) {
            m_nListener = nListener;
            m_sLockPath = sLock;
            m_sDisplay = ":" + std::to_string(nDisplay);
        } else {
            close(nListener);
            unlink(sLock.c_str());
        }
    }
    if (m_nListener < 0)
        throw std::runtime_error("no free X display number");
    m_nWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Run(); });
}

CXPassThrough::~CXPassThrough() {
    const uint64_t unOne = 1;
    static_cast<void>(write(m_nWake, &unOne, sizeof(unOne)));
    m_thread.join();
    close(m_nWake);
    close(m_nListener);
    unlink(m_sLockPath.c_str());
}

void CXPassThrough::RefuseRequests(std::string_view svExtension,
                                   std::vector<uint8_t> minorOpcodes) {
    xcb_connection_t* pX = xcb_connect(m_sUpstream.c_str(), nullptr);
    const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> pReply(
        xcb_query_extension_reply(
            pX,
            xcb_query_extension(pX, static_cast<uint16_t>(svExtension.size()), svExtension.data()),
            nullptr),
        std::free);
    const bool bPresent = pReply && pReply->present;
    const uint8_t unMajor = bPresent ? pReply->major_opcode : 0;
    xcb_disconnect(pX);
    if (!bPresent)
        throw std::runtime_error("the X server lacks " + std::string(svExtension));
    const std::scoped_lock lock(m_refusalMutex);
    m_unRefusedMajor = unMajor;
    m_refusedMinors = std::move(minorOpcodes);
}

void CXPassThrough::PassRequests(Connection_t& connection) {
    std::string& sBytes = connection.sFromClient;
    size_t unAt = 0;
    const std::scoped_lock lock(m_refusalMutex);
    for (;;) {
        const size_t unLeft = sBytes.size() - unAt;
        size_t unWhole = 0;
        if (!connection.bSetupPassed) {
            if (unLeft < k_unSetupHeaderBytes)
                break;
            connection.bLittleEndian = sBytes[unAt] == 'l';
            const bool bLittle = connection.bLittleEndian;
            unWhole = k_unSetupHeaderBytes + Pad4(ReadCard(sBytes, unAt + 6, 2, bLittle)) +
                      Pad4(ReadCard(sBytes, unAt + 8, 2, bLittle));
        } else {
            if (unLeft < 4)
                break;
            // A length of 0 says that a 32-bit length follows, for a big request.
            unWhole = size_t{ReadCard(sBytes, unAt + 2, 2, connection.bLittleEndian)} * 4;
            if (unWhole == 0) {
                if (unLeft < 8)
                    break;
                unWhole = size_t{ReadCard(sBytes, unAt + 4, 4, connection.bLittleEndian)} * 4;
            }
        }
        if (unLeft < unWhole)
            break;
        if (connection.bSetupPassed && !m_refusedMinors.empty() &&
            static_cast<uint8_t>(sBytes[unAt]) == m_unRefusedMajor &&
            std::ranges::count(m_refusedMinors, static_cast<uint8_t>(sBytes[unAt + 1])) > 0) {
            sBytes[unAt + 1] = static_cast<char>(k_unUnknownMinorOpcode);
            ++m_unRefused;
        }
        connection.bSetupPassed = true;
        connection.toServer.sQueued.append(sBytes, unAt, unWhole);
        unAt += unWhole;
    }
    sBytes.erase(0, unAt);
}

void CXPassThrough::Run() {
    const int nUpstream = ParseDisplayNumber(m_sUpstream.c_str());
    std::list<Connection_t> connections;
    for (;;) {
        std::vector<pollfd> waits{{m_nWake, POLLIN, 0}, {m_nListener, POLLIN, 0}};
        for (const Connection_t& connection : connections) {
            for (const Outbound_t* pOut : {&connection.toClient, &connection.toServer}) {
                // Each side is read into the other's queue, and written while that holds bytes.
                waits.push_back({pOut->nSocket,
                                 static_cast<short>(POLLIN | (pOut->sQueued.empty() ? 0 : POLLOUT)),
                                 0});
            }
        }
        if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
            return;
        if (waits[0].revents)
            return;
        if (waits[1].revents & POLLIN) {
            if (const int nClient =
                    accept4(m_nListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                nClient >= 0) {
                Connection_t& connection = connections.emplace_back();
                connection.toClient.nSocket = nClient;
                connection.toServer.nSocket = ConnectUpstream(nUpstream);
            }
        }

        size_t unWait = 2;
        for (auto connection = connections.begin(); connection != connections.end();) {
            bool bOpen = connection->toServer.nSocket >= 0;
            for (Outbound_t* pOut : {&connection->toClient, &connection->toServer}) {
                // Waits made before this pass's accept have no entry for the new connection.
                if (unWait >= waits.size() || waits[unWait].fd != pOut->nSocket) {
                    bOpen = bOpen && pOut->Flush();
                    continue;
                }
                const short nEvents = waits[unWait++].revents;
                if (nEvents & (POLLIN | POLLHUP | POLLERR)) {
                    char rchBuffer[64 << 10];
                    const ssize_t nRead = recv(pOut->nSocket, rchBuffer, sizeof(rchBuffer), 0);
                    if (nRead > 0 && pOut == &connection->toClient) {
                        connection->sFromClient.append(rchBuffer, static_cast<size_t>(nRead));
                        PassRequests(*connection);
                    } else if (nRead > 0) {
                        connection->toClient.sQueued.append(rchBuffer, static_cast<size_t>(nRead));
                    } else if (nRead == 0 || (errno != EAGAIN && errno != EINTR)) {
                        bOpen = false;
                    }
                }
                bOpen = bOpen && pOut->Flush();
            }
            connection = bOpen ? std::next(connection) : connections.erase(connection);
        }
    }
}

} // namespace support
