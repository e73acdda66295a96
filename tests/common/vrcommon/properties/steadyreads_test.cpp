#include "support/folderwatch.h"
#include "support/paths/pathsystem.h"

#include <gmock/gmock.h>

using namespace vr;
using testing::IsEmpty;

namespace {

constexpr auto k_eNumber = Prop_DisplayMCImageWidth_Int32;

class SteadyReads : public support::PathSystem {};

// The compositor and applications ask after every device index in each frame; most are not there.
TEST_F(SteadyReads, AClientAskingAfterMissingDevicesMakesNoSharedObjectAndStillSeesThemArrive) {
    CClientPropertyManager manager;
    ASSERT_TRUE(manager.Init());
    const CPropertyAccessor client(&manager);
    const auto ContainerOf = [](TrackedDeviceIndex_t unDevice) {
        return MakeContainerHandle(ContainerKind_TrackedDevice, unDevice);
    };

    support::CFolderWatch watch(RunPath());
    for (int nFrame = 0; nFrame < 3; ++nFrame) {
        for (TrackedDeviceIndex_t unDevice = 1; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
            int32_t nValue = -1;
            EXPECT_EQ(client.Read(ContainerOf(unDevice), k_eNumber, &nValue, sizeof(nValue)).eError,
                      TrackedProp_InvalidDevice);
            EXPECT_EQ(client.Set(ContainerOf(unDevice), k_eNumber, 1), TrackedProp_InvalidDevice);
        }
    }
    EXPECT_THAT(watch.TakeNewNames(), IsEmpty());

    // Had the client made the container's mutex, the server could not have created it.
    const auto ulLate = CreateDevice(5);
    ASSERT_EQ(ulLate, ContainerOf(5));
    ASSERT_EQ(m_properties.SetInt32Property(ulLate, k_eNumber, 7), TrackedProp_Success);
    EXPECT_EQ(client.GetInt32Property(ulLate, k_eNumber), 7);
}

} // namespace
