/*
 * Checks that the owner of a TCP socket can be found in two ways: by asking the kernel's socket
 * diagnostics with addresses, which gives user and inode, and by walking the processes, which
 * leads from an inode to a process id. The fixture makes a real loopback connection with both ends
 * in this process, so the expected answers are its own user, its own id and the inodes that fstat
 * reports.
 */
#include "os/socketdiagnostics.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A loopback TCP connection of this process: the listener's accepted end and the client's end.
class LoopbackConnection : public testing::Test {
protected:
    void SetUp() override {
        m_listener = os::CFileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // Port 0 lets the kernel pick a free port. getsockname reads it back into the same
        // variable, which the connect then uses.
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t unLength = sizeof(address);
        ASSERT_EQ(bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)),
                  0);
        // The kernel completes a connection into this backlog by itself, so one thread can connect
        // first and accept afterwards without blocking itself.
        ASSERT_EQ(listen(m_listener.Get(), 1), 0);
        ASSERT_EQ(getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &unLength),
                  0);
        m_client = os::CFileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(connect(m_client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)),
                  0);
        m_server = os::CFileDescriptor(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(m_server);
        m_listenerAddress = address;
    }

    // The inode number identifies a socket across the sources compared here. 0 stands for a failed
    // fstat.
    static ino_t InodeOf(const os::CFileDescriptor& socket) {
        struct stat status;
        return fstat(socket.Get(), &status) == 0 ? status.st_ino : 0;
    }

    os::CFileDescriptor m_listener;
    os::CFileDescriptor m_client;
    os::CFileDescriptor m_server;
    sockaddr_in m_listenerAddress{};
};

TEST_F(LoopbackConnection, TheKernelNamesTheUserAndTheSocketAtTheFarEnd) {
    const std::optional<os::TcpSocket_t> server = os::DescribeOwnSocket(m_server.Get());
    ASSERT_TRUE(server);
    EXPECT_EQ(server->owner.unInode, InodeOf(m_server));

    const auto diagnostics = os::CSocketDiagnostics::Open();
    ASSERT_TRUE(diagnostics) << diagnostics.Error().Text();
    // The far end of the accepted connection is the client's socket.
    const auto peer = diagnostics->FindTcpSocket(server->remote, server->local);
    // Each end sees the two addresses the other way round. Asking with the server's remote address
    // first gives the client's socket, and with its local address first, as below, the server's
    // own.
    ASSERT_TRUE(peer) << peer.Error().Text();
    EXPECT_EQ(peer->unUid, geteuid());
    EXPECT_EQ(peer->unInode, InodeOf(m_client));
    const auto own = diagnostics->FindTcpSocket(server->local, server->remote);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->unInode, InodeOf(m_server));

    // The same question once the client has gone: no process holds such a socket.
    m_client.Close();
    // The client closed first, so by the rules of TCP its end may linger in TIME_WAIT for a while.
    // The kernel may still know that connection, but the answer has to be that nothing was found.
    m_server.Close();
    const auto gone = diagnostics->FindTcpSocket(server->remote, server->local);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.Error().IsNotFound()) << gone.Error().Text();
}

TEST_F(LoopbackConnection, TheHolderOfASocketIsFoundInProcAndTheOwnDescriptorsByInode) {
    // The order of calls matters: FindHolder makes the walk, and the calls of FindSeenHolder
    // answer from what it saw.
    os::CSocketProcesses processes;
    EXPECT_EQ(processes.FindHolder(InodeOf(m_client), geteuid()), getpid());
    EXPECT_EQ(processes.FindSeenHolder(InodeOf(m_server)), getpid()) << "seen by that walk";
    // One walk serves every look-up that follows it.
    EXPECT_EQ(processes.FindSeenHolder(InodeOf(m_client)), getpid());

    const std::map<ino_t, int> sockets = os::ListOwnSockets();
    ASSERT_TRUE(sockets.contains(InodeOf(m_server)));
    // The map leads from inode to descriptor number, so the entry must give back the very
    // descriptor that the inode was read from.
    EXPECT_EQ(sockets.at(InodeOf(m_server)), m_server.Get());
    EXPECT_EQ(os::GetSocketInode(m_server.Get()), InodeOf(m_server));
    EXPECT_FALSE(os::DescribeOwnSocket(m_listener.Get())) << "a listener has no far end";
}

TEST_F(LoopbackConnection, TheListenerOfAnAddressIsFoundWhetherBoundToItOrToEveryAddress) {
    const auto diagnostics = os::CSocketDiagnostics::Open();
    ASSERT_TRUE(diagnostics) << diagnostics.Error().Text();
    const auto listener = diagnostics->FindTcpListener(m_listenerAddress);
    ASSERT_TRUE(listener) << listener.Error().Text();
    EXPECT_EQ(listener->unUid, geteuid());
    EXPECT_EQ(listener->unInode, InodeOf(m_listener));

    // One bound to every address listens on the loopback address too.
    os::CFileDescriptor wide(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {INADDR_ANY}};
    socklen_t unLength = sizeof(address);
    ASSERT_EQ(bind(wide.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(wide.Get(), 1), 0);
    ASSERT_EQ(getsockname(wide.Get(), reinterpret_cast<sockaddr*>(&address), &unLength), 0);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto found = diagnostics->FindTcpListener(address);
    ASSERT_TRUE(found) << found.Error().Text();
    EXPECT_EQ(found->unInode, InodeOf(wide));

    wide.Close();
    // The fixture's listener is still open on the loopback address, but on another port, so it
    // must not be taken for the one that has gone.
    const auto gone = diagnostics->FindTcpListener(address);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.Error().IsNotFound()) << gone.Error().Text();
}

} // namespace
