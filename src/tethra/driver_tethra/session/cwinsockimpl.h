#pragma once

#include "tethra/driver_tethra/session/icontrolconnectionimpl.h"

#include "os/filedescriptor.h"

#include <cstddef>
#include <vector>

class CControlConnection;

/// An accepted TCP socket in non-blocking mode. What the kernel does not take stays pending for
/// the next Send; a client that never reads and lets more than k_unMaxPendingBytes pile up is
/// dropped, so that it cannot make the PC hold its messages without end.
class CWinsockImpl final : public IControlConnectionImpl {
public:
    static constexpr size_t k_unReceiveChunk = 1024;
    static constexpr size_t k_unMaxPendingBytes = 4 * 1024 * 1024;

    CWinsockImpl(os::CFileDescriptor socket, CControlConnection& connection);
    ~CWinsockImpl() override;

    void Send(const void* pData, size_t unSize) override;
    void Receive() override;
    void Close() override;

    int Descriptor() const { return m_socket.Get(); }

private:
    void Fail();

    std::vector<std::byte> m_pending;
    CControlConnection& m_connection;
    os::CFileDescriptor m_socket;
};
