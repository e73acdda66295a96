/*
 * Checks how a device index is turned into a hand, the head, another device or none. A fake host
 * plays both the property and the path interface: it maps a device to a container, hands out path
 * handles and reads the container bound to a path. The lookup is right when the device's container
 * equals the one bound to a hand path. Counters in the fake show how often the host was asked.
 */
#include "tethra/driver_tethra/link/trldevicepathlookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

/// Device n's container is 0x100 + n; the hand paths hold the containers that tests bind.
class CHostPaths final : public vr::IVRProperties, public vr::IVRPaths {
public:
    // Path text to container. Tests change it between lookups to bind or unbind a hand.
    std::map<std::string, uint64_t> bound;
    int nHandleLookups = 0;
    int nDeviceLookups = 0;

    vr::ETrackedPropertyError ReadPropertyBatch(vr::PropertyContainerHandle_t, vr::PropertyRead_t*,
                                                uint32_t) override {
        return vr::TrackedProp_InvalidOperation;
    }
    vr::ETrackedPropertyError WritePropertyBatch(vr::PropertyContainerHandle_t,
                                                 vr::PropertyWrite_t*, uint32_t) override {
        return vr::TrackedProp_InvalidOperation;
    }
    const char* GetPropertyErrorName(vr::ETrackedPropertyError) override { return ""; }
    vr::PropertyContainerHandle_t
    DeviceIndexToPropertyContainer(vr::TrackedDeviceIndex_t unDevice) override {
        ++nDeviceLookups;
        // Device 9 stands for one that has no container; device 3, say, gets 0x103.
        return unDevice == 9 ? vr::k_ulInvalidPropertyContainer : 0x100 + unDevice;
    }
    bool OpensExistingContainers() override { return false; }

    // Answers only the first entry of the batch, whatever count is passed.
    vr::ETrackedPropertyError ReadPathBatch(vr::PropertyContainerHandle_t ulContainer,
                                            vr::PathBatchRead_t* pBatch, uint32_t) override {
        EXPECT_EQ(ulContainer, 0x600000000u);
        const auto found = bound.find(m_names[pBatch->ulPath]);
        if (found == bound.end()) {
            // The failure is reported in the entry while the call itself succeeds, so a caller
            // that checks only the return value would miss it.
            pBatch->eError = vr::TrackedProp_UnknownProperty;
            return vr::TrackedProp_Success;
        }
        pBatch->unRequiredSize = sizeof(uint64_t);
        pBatch->eError = vr::TrackedProp_Success;
        std::memcpy(pBatch->pBuffer, &found->second, sizeof(uint64_t));
        return vr::TrackedProp_Success;
    }
    vr::ETrackedPropertyError WritePathBatch(vr::PropertyContainerHandle_t, vr::PathBatchWrite_t*,
                                             uint32_t) override {
        return vr::TrackedProp_InvalidOperation;
    }
    vr::ETrackedPropertyError StringToHandle(vr::PathHandle_t* pulHandle,
                                             const char* pchPath) override {
        ++nHandleLookups;
        *pulHandle = 1 + m_names.size();
        // The handle was taken from the map's size before this insert, so the handles run 1, 2 and
        // so on, and 0 is never given out.
        m_names[*pulHandle] = pchPath;
        return vr::TrackedProp_Success;
    }
    vr::ETrackedPropertyError HandleToString(vr::PathHandle_t, char*, uint32_t,
                                             uint32_t*) override {
        return vr::TrackedProp_InvalidOperation;
    }
    vr::ETrackedPropertyError FindPathHandler(const std::string&, std::string*,
                                              vr::IPathHandler**) override {
        return vr::TrackedProp_InvalidOperation;
    }
    void PostPathEvent(vr::EVREventType, vr::PropertyContainerHandle_t, vr::PathHandle_t) override {
    }

private:
    std::map<vr::PathHandle_t, std::string> m_names;
};

} // namespace

TEST(DevicePathLookup, DevicesAreNamedByTheHandPathBoundToTheirContainer) {
    CHostPaths host;
    // 0x103 and 0x104 are the containers the fake gives devices 3 and 4.
    host.bound = {{"/user/hand/left", 0x103}, {"/user/hand/right", 0x104}};
    TRLDevicePathLookup lookup(host, host);
    struct Case_t {
        vr::TrackedDeviceIndex_t unDevice;
        ETRLDevicePath ePath;
    };
    const Case_t cases[] = {
        {vr::k_unTrackedDeviceIndexInvalid, TRLDevicePath_None},
        {0, TRLDevicePath_Head},
        {3, TRLDevicePath_LeftHand},
        {4, TRLDevicePath_RightHand},
        {5, TRLDevicePath_Other},
    };
    for (const Case_t& test : cases)
        EXPECT_EQ(lookup.FromIndex(test.unDevice), test.ePath) << test.unDevice;
    EXPECT_EQ(host.nHandleLookups, 2) << "each hand path is looked up once";
    // Only devices 3, 4 and 5 need their container. The invalid index is settled without the host,
    // like the head.
    EXPECT_EQ(host.nDeviceLookups, 3) << "the head is named without asking the host";

    // An unbound path reads as 0 and matches no device, not even one without a container.
    host.bound.erase("/user/hand/left");
    // The same lookup gave the left hand before. The path's handle may be kept, but its binding
    // has to be read again each time.
    EXPECT_EQ(lookup.FromIndex(3), TRLDevicePath_Other);
    EXPECT_EQ(lookup.FromIndex(9), TRLDevicePath_Other);
}
