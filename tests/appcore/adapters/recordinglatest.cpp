/*
 * Fills a static array of objects with tables of recording functions and registers one object
 * under each version name. A call through a slot appends the interface's name and the slot number
 * to a shared list and answers 0. The constructor refills the tables for every test, which takes
 * away bodies given by an earlier one, but registers the objects once per process, so they must
 * stay at the same addresses.
 */
#include "appcore/adapters/recordinglatest.h"

#include "appcore/adapters/adapters.h"

#include <map>
#include <mutex>

namespace {

constexpr const char* k_latestVersions[] = {
    "IAppCoreCore_003",      "ISceneMixer_029",
    "IVRApplications_008",   "IVRBlockQueue_005",
    "IVRChaperone_004",      "IVRChaperoneSetup_006",
    "IVRControlPanel_006",   "IVRDebug_001",
    "IVRDriverManager_001",  "IVRExtendedDisplay_001",
    "IVRHeadsetView_001",    "IVRInput_011",
    "IVRIOBuffer_002",       "IVRIPCResourceManagerClient_003",
    "IVRMailbox_002",        "IVRNotifications_002",
    "IVROverlay_028",        "IVROverlayInternal_XXX",
    "IVROverlayView_003",    "IVRPaths_002",
    "IVRProperties_001",     "IVRQuarnPrivate_025",
    "IVRRenderModels_006",   "IVRResources_001",
    "IVRScreenshots_001",    "IVRSettings_003",
    "IVRSpatialAnchors_001", "IVRSystem_026",
    "IVRTrackedCamera_006",  "IVRWatchdogHost_002"};

std::map<const void*, std::string> g_interfaceOfObject;

} // namespace

template <size_t Slot>
uint64_t RecordingLatest::Record(const void* pFirst, const void* pSecond) {
    // The place for a large result comes before the object.
    const void* pObject = g_interfaceOfObject.contains(pFirst) ? pFirst : pSecond;
    // at() throws if neither argument is a registered object, so a call on an unknown object
    // cannot pass as recorded.
    s_calls.push_back(g_interfaceOfObject.at(pObject) + ":" + std::to_string(Slot));
    return 0;
}

RecordingLatest::RecordingLatest() {
    static Object_t s_objects[std::size(k_latestVersions)];
    for (Object_t& object : s_objects) {
        object.pTable = object.table.data();
        object.table = []<size_t... Slots>(std::index_sequence<Slots...>) {
            return std::array{reinterpret_cast<const void*>(&Record<Slots>)...};
        }
        (std::make_index_sequence<k_unMaxSlots>());
    }
    s_calls.clear();

    static std::once_flag s_registered;
    std::call_once(s_registered, [] {
        Object_t* pObject = s_objects;
        for (const std::string_view svVersion : k_latestVersions) {
            g_interfaceOfObject[pObject] = svVersion.substr(0, svVersion.find('_'));
            RegisterGenericInterface(svVersion, pObject++);
        }
        RegisterAdapters();
    });
    // This stays outside the once block, because a test may have cached another object in the
    // meantime.
    CacheLatestInterfaces();
}
