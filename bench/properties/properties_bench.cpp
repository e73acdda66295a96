/*
 * Times typed float reads made through a client property manager against a mutex floor. A server
 * manager in the same process creates three shared containers and puts 150 floats into the
 * device's, and the client then reads these in rotation through an accessor. The shared resource
 * namespace is set up before either manager exists.
 */
#include "support/mutexfloor.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <stdexcept>

using namespace vr;

namespace {

constexpr int k_nOperations = 200'000;
constexpr uint32_t k_unPropertyCount = 150;

ETrackedDeviceProperty PropertyAt(uint32_t unIndex) {
    return ETrackedDeviceProperty(Prop_VendorSpecific_First + unIndex);
}

/// A device as the server sets one up: many properties, an empty override and a parent.
PropertyContainerHandle_t CreateDevice(CPropertyManager& server) {
    const auto ulDevice = MakeContainerHandle(ContainerKind_TrackedDevice, 0);
    const auto ulOverride = MakeContainerHandle(ContainerKind_TrackedDeviceOverride, 0);
    const auto ulDriver = MakeContainerHandle(ContainerKind_Driver, 0);
    for (const auto ulContainer : {ulDevice, ulOverride, ulDriver})
        server.CreateSharedContainer(ulContainer);

    const CPropertyAccessor properties(&server);
    // The device names its override and its parent by holding their handles as uint64 properties.
    // Neither of those two containers is given a property here.
    properties.SetUint64Property(ulDevice, Prop_OverrideContainer_Uint64, ulOverride);
    properties.SetUint64Property(ulDevice, Prop_ParentContainer, ulDriver);
    for (uint32_t i = 0; i < k_unPropertyCount; ++i)
        properties.SetFloatProperty(ulDevice, PropertyAt(i), 1.0f);
    return ulDevice;
}

} // namespace

/// A client's typed read of a device's float. It fails if a read allocates.
BENCH_FIGURE(property_read_vs_mutex, 6) {
    InitSharedResourceNamespace();
    CPropertyManager server;
    CClientPropertyManager client;
    server.Init();
    client.Init();
    const auto ulDevice = CreateDevice(server);
    const CPropertyAccessor properties(&client);
    // The first read maps the containers.
    properties.GetFloatProperty(ulDevice, PropertyAt(0));

    const auto Read = [&] {
        for (int i = 0; i < k_nOperations; ++i) {
            // The index wraps, so operation 150 reads property 0 again. Comparing with the 1.0f
            // that CreateDevice stored makes a wrong value end the run instead of counting as a
            // fast read.
            if (properties.GetFloatProperty(ulDevice, PropertyAt(i % k_unPropertyCount)) != 1.0f)
                throw std::runtime_error("A read failed");
        }
    };
    const auto measurement = bench::CompareReadsWithMutex(Read, k_nOperations);
    ShutdownSharedResourceNamespace();
    return measurement;
}
