/*
 * Registers the earlier settings, paths, buffer, block queue and resource manager interfaces. For
 * each adapter type, one template makes a forwarder and an adapter bound to it, both on the first
 * call, and registers the adapter under its version string. The latest object behind the forwarder
 * decides whether the version is handed out.
 */
#include "appcore/adapters/registration.h"
#include "forwarders.h"
#include "vrcommon/legacy/bufferadapters.h"
#include "vrcommon/legacy/pathsadapter.h"
#include "vrcommon/legacy/resourcemanageradapters.h"
#include "vrcommon/legacy/settingsadapters.h"
#include "vrcore/nodestroy.h"

using namespace vr;

namespace {

/// These adapters keep one target for life, so theirs is an object that follows a replacement.
template <class Adapter>
void RegisterShared(const char* pchVersion) {
    using Target = typename Adapter::Target_t;
    static CNoDestroy<CLatestForwarder<Target>> s_target;
    static CNoDestroy<Adapter> s_adapter(*s_target);
    // The conversion to the interface type has to come before the pointer becomes a void*, which
    // can no longer be adjusted to the right base.
    typename Adapter::Interface_t* pInterface = s_adapter.Get();
    RegisterVersion(pchVersion, pInterface, g_pLatest<Target>);
}

} // namespace

void RegisterSharedAdapters() {
    RegisterShared<CVRSettings_001>(IVRSettings_001_Version);
    RegisterShared<CVRSettings_002>(IVRSettings_002_Version);
    RegisterShared<CVRPaths_001>(IVRPaths_001_Version);
    RegisterShared<CVRIOBuffer_001>(IVRIOBuffer_001_Version);
    RegisterShared<CVRBlockQueue_001>(IVRBlockQueue_001_Version);
    RegisterShared<CVRBlockQueue_002>(IVRBlockQueue_002_Version);
    RegisterShared<CVRBlockQueue_003>(IVRBlockQueue_003_Version);
    RegisterShared<CVRBlockQueue_004>(IVRBlockQueue_004_Version);
    RegisterShared<CVRIPCResourceManagerClient_001>(IVRIPCResourceManagerClient_001_Version);
    RegisterShared<CVRIPCResourceManagerClient_002>(IVRIPCResourceManagerClient_002_Version);
}
