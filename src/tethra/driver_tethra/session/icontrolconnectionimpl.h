#pragma once

#include <cstddef>

/// The socket of one accepted control client. All calls come from the data link's tick thread.
class IControlConnectionImpl {
public:
    virtual ~IControlConnectionImpl() = default;
    /// Queues the bytes behind what is still pending and sends as much as the socket takes.
    virtual void Send(const void* pData, size_t unSize) = 0;
    /// Reads everything that has arrived and hands it to the connection, chunk by chunk.
    virtual void Receive() = 0;
    virtual void Close() = 0;
};
