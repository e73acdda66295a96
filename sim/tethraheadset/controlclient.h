#pragma once

#include "tethra/driver_tethra/session/controlframes.h"

#include "os/clock.h"
#include "os/filedescriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The headset's end of the control connection: a TCP client that sends frames and collects
/// what the PC sends back, Acks and mailbox texts apart.
class CControlClient {
public:
    struct Frame_t {
        EControlConnectMessageType eType;
        std::string sPayload;
    };

    /// From svBindAddress ("" for any) to svHost:usPort; none when the connection fails.
    static std::optional<CControlClient> Connect(const std::string& sHost, uint16_t usPort,
                                                 const std::string& sBindAddress = "");

    bool SendBytes(const void* pData, size_t unSize);
    bool SendFrame(EControlConnectMessageType eType, std::string_view svPayload);

    /// Reads what has arrived, waiting until the deadline for the first byte. False once the PC
    /// has closed the connection (what came before it is still kept).
    bool ReadSome(os::CDeadline deadline);
    /// Frames received whole so far, oldest first; taken out of the client.
    std::vector<Frame_t> TakeFrames();
    /// Acks among the frames taken so far.
    int AcksSeen() const { return m_nAcks; }
    bool IsClosed() const { return m_bClosed; }
    /// The port this end was given, which names its mailbox on the PC.
    uint16_t LocalPort() const;
    void Close() { m_socket.Close(); }

private:
    explicit CControlClient(os::CFileDescriptor socket) : m_socket(std::move(socket)) {}

    os::CFileDescriptor m_socket;
    std::vector<std::byte> m_received;
    std::vector<Frame_t> m_frames;
    int m_nAcks = 0;
    bool m_bClosed = false;
};
