#include "support/figure.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <cstdlib>
#include <pthread.h>
#include <stdexcept>

using namespace vr;

namespace {

constexpr int k_nOperations = 200'000;
constexpr uint32_t k_unPropertyCount = 150;

thread_local size_t t_unAllocations = 0;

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
    properties.SetUint64Property(ulDevice, Prop_OverrideContainer_Uint64, ulOverride);
    properties.SetUint64Property(ulDevice, Prop_ParentContainer, ulDriver);
    for (uint32_t i = 0; i < k_unPropertyCount; ++i)
        properties.SetFloatProperty(ulDevice, PropertyAt(i), 1.0f);
    return ulDevice;
}

void LockAndUnlockRobustMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &attributes);
    for (int i = 0; i < k_nOperations; ++i) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
}

} // namespace

[[gnu::noinline]] void* operator new(size_t unSize) {
    ++t_unAllocations;
    if (void* pMemory = std::malloc(unSize))
        return pMemory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* pMemory) noexcept {
    std::free(pMemory);
}

[[gnu::noinline]] void operator delete(void* pMemory, size_t) noexcept {
    std::free(pMemory);
}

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
        const size_t unAllocations = t_unAllocations;
        for (int i = 0; i < k_nOperations; ++i) {
            if (properties.GetFloatProperty(ulDevice, PropertyAt(i % k_unPropertyCount)) != 1.0f)
                throw std::runtime_error("A read failed");
        }
        if (t_unAllocations != unAllocations)
            throw std::runtime_error("A read allocated memory");
    };
    const auto measurement = bench::CompareTimes(Read, LockAndUnlockRobustMutex, k_nOperations);
    ShutdownSharedResourceNamespace();
    return measurement;
}
