/*
 * Checks local sockets between processes: they carry bytes together with descriptors, know the
 * process at the other end, keep to their deadlines and notice a dead peer. A child listens, sends
 * a shared block along with its descriptor, and then stays until it is killed.
 */
#include "os/socket.h"

#include "support/privatesystem.h"

#include <thread>

using namespace os;
using namespace support;

namespace {

using LocalSocket = PrivateSystem;

CHILD_PROCESS(SendMemory) {
    auto listener = CLocalListener::Listen("pipe");
    TellParent("listening");
    auto socket = listener->Accept(k_patience);
    const auto memory = CSharedMemory::OpenOrCreate("memory", 8);
    memory->Bytes()[0] = std::byte{42};
    const auto file = memory->Export();
    const int descriptors[] = {file->Get()};
    EXPECT_TRUE(socket->Send(memory->Bytes(), k_patience, descriptors));
    HearParent();
    return 0;
}

TEST_F(LocalSocket, CarriesDescriptorsUnderALongPathAndReportsADeadPeer) {
    // 120 letters on top of the temporary folder exceed the 108 bytes that a Linux socket address
    // has for its path.
    SetVariable("LUMETRA_RUN_DIR", TempPath(std::string(120, 'r')));
    auto server = StartChild("SendMemory");
    ASSERT_TRUE(server.WaitForLine("listening"));
    EXPECT_EQ(CLocalListener::Listen("pipe").Error().Code(), EADDRINUSE);

    auto socket = CLocalSocket::Connect("pipe", k_patience);
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->GetPeer()->unProcessId, server.Id());
    std::byte bytes[8];
    std::vector<CFileDescriptor> descriptors;
    ASSERT_TRUE(socket->ReceiveAll(bytes, k_patience, &descriptors));
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_EQ(CSharedMemory::Import(descriptors[0])->Bytes()[0], std::byte{42});
    EXPECT_TRUE(socket->Receive(bytes, 5ms).Error().IsTimeout());
    // 8 MiB are meant to overfill the socket's buffers while the child reads nothing, so the send
    // has to give up at its deadline.
    EXPECT_TRUE(socket->Send(std::vector<std::byte>(8 << 20), 5ms).Error().IsTimeout());

    server.Kill();
    EXPECT_TRUE(socket->HasPeerClosed());
    EXPECT_FALSE(socket->Send(bytes, k_patience));
    EXPECT_TRUE(CLocalSocket::Connect("pipe", k_patience).Error().IsNotFound());
    // What the killed listener left behind must not keep the name taken, unlike the living one
    // above.
    EXPECT_TRUE(CLocalListener::Listen("pipe"));
}

TEST_F(LocalSocket, ShutdownEndsAnAccept) {
    auto listener = CLocalListener::Listen("pipe");
    // The shutdown may come before the accept or during it, and either way the accept must end as
    // cancelled.
    std::jthread stopper([&] { listener->Shutdown(); });
    EXPECT_EQ(listener->Accept(k_patience).Error().Code(), ECANCELED);
}

} // namespace
