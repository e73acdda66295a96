#include "generated_proto/vr_compositor_messages.pb.h"
#include "support/ipc/pipeserver.h"
#include "support/privatesystem.h"
#include "vrcommon/ipcresources/ipcresourcemanager.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <gmock/gmock.h>

namespace {

void RegisterCompositorHandlers(CConnectionThread& connection) {
    connection.RegisterHandler<VRMsg_CompositorNewSharedImage>([](auto&, auto& in, auto& out) {
        // Width and height both show in the handle: 640 by 480 gives 640480.
        out.set_shared_handle(in.width() * 1000 + in.height());
        return true;
    });
    connection.RegisterHandler<VRMsg_CompositorRefSharedResource>([](auto&, auto& in, auto& out) {
        // Adding 1 tells the IPC handle from the shared one, so 640480 is answered with 640481.
        out.set_ipc_handle(in.want_ipc_handle() ? in.shared_handle() + 1 : 0);
        return true;
    });
    connection.RegisterHandler<VRMsg_CompositorGetDmabufModifiers>([](auto&, auto& in, auto& out) {
        // The second attribute decides how many modifiers come back: 5 yields 1, 2, 3, 4, 5.
        for (uint32_t n = 1; n <= in.attribute_2(); ++n)
            out.add_modifiers(n);
        return true;
    });
}

using IpcResources = support::PrivateSystem;

TEST_F(IpcResources, AnswersAreHandedOutOnlyAsFarAsThereIsRoom) {
    InitSharedResourceNamespaceForWatchdog();
    const support::CPipeServer compositor(k_pchCompositorPipeName, RegisterCompositorHandlers);
    CIPCPipe pipe;
    CVRIPCResourceManagerBase manager(pipe);
    ASSERT_TRUE(pipe.Connect(k_pchCompositorPipeName));

    uint64_t ulHandle = 0;
    EXPECT_TRUE(manager.NewSharedImage(0, 640, 480, true, false, false, 1, 1, 0, 0, &ulHandle));
    // The IPC handle is optional, so a null pointer is accepted.
    EXPECT_TRUE(manager.RefSharedResource(ulHandle, nullptr));
    EXPECT_TRUE(manager.RefSharedResource(ulHandle, &ulHandle));
    EXPECT_EQ(ulHandle, 640481u);

    uint64_t modifiers[3] = {};
    uint32_t unCount = 0;
    // Without a buffer the call reports how many modifiers there are.
    EXPECT_TRUE(manager.GetDmabufModifiers(0, 5, &unCount, nullptr));
    EXPECT_EQ(unCount, 5u);
    // The count goes in as the buffer's capacity and comes out as the number written. With room
    // for 2 of 5, the third element keeps its 0.
    unCount = 2;
    EXPECT_TRUE(manager.GetDmabufModifiers(0, 5, &unCount, modifiers));
    EXPECT_EQ(unCount, 2u);
    EXPECT_THAT(modifiers, testing::ElementsAre(1, 2, 0));
    // An answer with no modifiers counts as failure, and the count is set to 0.
    EXPECT_FALSE(manager.GetDmabufModifiers(0, 0, &unCount, modifiers));
    EXPECT_EQ(unCount, 0u);
    EXPECT_FALSE(manager.GetDmabufModifiers(0, 5, nullptr, modifiers));
}

TEST_F(IpcResources, WithoutAConnectionNothingIsHandedOut) {
    CVRIPCResourceManager manager;
    uint64_t ulHandle = 7;
    uint32_t unCount = 3;
    EXPECT_FALSE(manager.NewSharedBuffer(16, 0, &ulHandle));
    EXPECT_FALSE(manager.GetDmabufFormats(&unCount, nullptr));
    // On failure the handle is left as it was, while the count is reset.
    EXPECT_EQ(ulHandle, 7u);
    EXPECT_EQ(unCount, 0u);
}

} // namespace
