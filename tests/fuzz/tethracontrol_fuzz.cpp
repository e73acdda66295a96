// Bytes from a client of the control connection, in the chunks that the socket reads them in:
// frames whose lengths lie, run over chunk boundaries or are zero, texts that are no JSON or no
// object, destinations and payloads of every type. The first byte of the input is the largest
// chunk (1 to 256 bytes, of which the size of each chunk is taken in turn from the input's own
// bytes); the rest is the stream, after which the client closes. Every chunk read is
// acknowledged once, and everything the connection sends back is whole frames.

#include "fuzz/support/serverinterfaces.h"
#include "support/mailboxhere.h"
#include "tethra/driver_tethra/session/ccontrolconnection.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/mailbox/vrmailboxserver.h"

#include <json/value.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

// The connection finds its mailboxes through the interface context, as in the driver.
struct Mailboxes_t : fuzz::CServerInterfaces {
    Mailboxes_t() { support::ServeMailboxHere(server); }

    CVRMailboxServer server{m_pathManager};
};

/// A socket whose reads come from the input and whose sends are kept.
class CInputSocket final : public IControlConnectionImpl {
public:
    CInputSocket(CControlConnection& connection, std::span<const std::byte> stream, size_t unChunk)
        : m_connection(connection), m_stream(stream), m_unLargestChunk(unChunk) {}

    void Send(const void* pData, size_t unSize) override {
        const auto* pBytes = static_cast<const std::byte*>(pData);
        sent.insert(sent.end(), pBytes, pBytes + unSize);
    }
    void Receive() override {
        if (m_stream.empty()) {
            if (!m_bClosed) {
                m_bClosed = true;
                m_connection.OnPeerClosed();
            }
            return;
        }
        const size_t unChunk =
            std::min(m_stream.size(), 1 + static_cast<size_t>(m_stream[0]) % m_unLargestChunk);
        m_connection.OnBytesReceived(m_stream.data(), unChunk);
        m_stream = m_stream.subspan(unChunk);
        ++nChunks;
    }
    void Close() override {}

    std::vector<std::byte> sent;
    int nChunks = 0;

private:
    CControlConnection& m_connection;
    std::span<const std::byte> m_stream;
    const size_t m_unLargestChunk;
    bool m_bClosed = false;
};

/// Whole frames back to back, or the fuzzer has found a fault.
int CountAcks(std::vector<std::byte> sent) {
    int nAcks = 0;
    const bool bGood = DecodeControlFrames(
        sent, [&](EControlConnectMessageType eType, const void*, size_t unSize) {
            if (eType == ControlConnectMessage_Ack && unSize == 0)
                ++nAcks;
            else if (eType != ControlConnectMessage_Mailbox)
                std::abort();
        });
    if (!bGood || !sent.empty())
        std::abort();
    return nAcks;
}

} // namespace

Mailboxes_t* g_pMailboxes = nullptr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    if (unSize == 0)
        return 0;
    // One mailbox server for the whole run; read here, so that it stays reachable.
    if (!g_pMailboxes)
        g_pMailboxes = new Mailboxes_t();
    CVRMailbox desk;
    desk.Register("desk");

    CControlConnection connection;
    auto pSocket = std::make_unique<CInputSocket>(
        connection, std::as_bytes(std::span(pData + 1, unSize - 1)), size_t{1} + pData[0]);
    CInputSocket& socket = *pSocket;
    connection.SetImpl(std::move(pSocket));
    if (!connection.Open(0x7F000001, 40000))
        std::abort();
    while (!connection.IsDisconnected())
        connection.Service();

    if (CountAcks(socket.sent) != socket.nChunks)
        std::abort(); // one Ack for every chunk read
    for (Json::Value message; desk.GetNextMessage(message) == vr::VRMailboxError_None;) {
    }
    return 0;
}
