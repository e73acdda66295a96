/*
 * Builds the simulated devices that the settings ask for and drives them from two threads. The
 * constructor fills the device list, and the sampling thread starts as its last step, so the list
 * never changes while that thread walks it. After that, RunFrame hands the server's events to the
 * devices, while SampleAtEachVsync takes their samples at the pace of the panel. The destructor
 * sets the stop event, which ends the sampling loop before the members go.
 */
#include "driver_null/simulator.h"

#include "os/thread.h"
#include "vrcommon/animation/animresourcemanager.h"
#include "vrcore/json.h"

#include <json/value.h>

#include <cstdio>
#include <cstdlib>

using namespace vr;

namespace {

constexpr ComponentSpec_t k_trackerComponents[] = {{"/input/power/click", EComponentKind::Switch}};

// Needs no class of its own: the constructor passes this description to a plain CSimulatedDevice.
constexpr DeviceModel_t k_tracker{.eClass = TrackedDeviceClass_GenericTracker,
                                  .pchSerial = "NULL-TRACKER",
                                  .pchModelNumber = "Simulated Tracker",
                                  .pchRenderModel = "lumetra_tracker",
                                  .pchControllerType = "lumetra_tracker",
                                  .vRestPosition = {{0, 1.0, -1.0}},
                                  .components = k_trackerComponents,
                                  .bHaptics = true};

} // namespace

template <typename Device, typename... Arguments>
Device& CSimulator::MakeDevice(Arguments&&... arguments) {
    auto pDevice = std::make_unique<Device>(m_services, std::forward<Arguments>(arguments)...);
    // Taken before the move, which leaves pDevice null. The reference stays good when the vector
    // grows, since that moves the pointers and not the devices.
    Device& device = *pDevice;
    m_devices.push_back(std::move(pDevice));
    return device;
}

template <typename Device, typename... Arguments>
Device& CSimulator::AddDevice(Arguments&&... arguments) {
    Device& device = MakeDevice<Device>(std::forward<Arguments>(arguments)...);
    // By now the list owns the device, so it is in place before the server learns of it.
    device.Announce();
    return device;
}

namespace {

constexpr const char* k_pchFirmwareManifest = "{null}/firmware/manifest.vrfirmware";

/// The firmware manifest that the driver ships; empty when it cannot be read.
Json::Value LoadFirmwareManifest(IVRResources* pResources) {
    Json::Value manifest;
    if (!pResources)
        return manifest;
    // The first call, without a buffer, gives the size, and the second must fill exactly that many
    // bytes; a size of 0 or a different second result leaves the manifest empty.
    std::string sText(pResources->LoadSharedResource(k_pchFirmwareManifest, nullptr, 0), '\0');
    if (sText.empty() || pResources->LoadSharedResource(k_pchFirmwareManifest, sText.data(),
                                                        uint32_t(sText.size())) != sText.size())
        return manifest;
    Json_ParseString(sText, manifest);
    return manifest;
}

/// The version of a component's firmware that the manifest offers for a hardware id ("Firmware"
/// for a base station's main firmware), following one alias; 0 for none.
uint64_t OfferedFirmwareVersion(const Json::Value& manifest, uint64_t ulHardwareId,
                                const std::string& sComponent = "Firmware") {
    // Room for the longest key: "0x", 16 digits and the terminator are 19 characters. Shorter ids
    // are padded to eight digits, so 0x2a looks up "0x0000002a".
    char rchKey[24];
    std::snprintf(rchKey, sizeof(rchKey), "0x%08llx",
                  static_cast<unsigned long long>(ulHardwareId));
    const Json::Value* pEntry = &JsonMember(manifest, rchKey);
    // An alias in the entry that it leads to is not followed, so a ring of aliases cannot loop.
    if (const std::string sAlias = JsonGetString(*pEntry, "Alias"); !sAlias.empty())
        pEntry = &JsonMember(manifest, sAlias);
    // For "VRC" this reads "VRCVersion" as a decimal number; an empty string gives 0.
    return std::strtoull(JsonGetString(*pEntry, sComponent + "Version").c_str(), nullptr, 10);
}

} // namespace

CSimulator::CSimulator(const DriverServices_t& services, const SimulatorSettings_t& settings,
                       std::unique_ptr<CSimulatedPanel> pPanel)
    : m_services(services), m_pPanel(std::move(pPanel)), m_mailboxContext(*services.pContext),
      m_headset(MakeDevice<CSimulatedHeadset>(settings, *m_pPanel)) {
    // The headset exists either way, because m_headset must refer to a device. Unannounced, it
    // still gets events and samples as the first in the list.
    if (settings.bHeadset)
        m_headset.Announce();
    // Comes before the controllers, which take the pointer; it stays null when the server offers
    // no resources.
    if (auto* pFiles = GetDriverInterface<IVRResources>(*services.pContext, IVRResources_Version))
        m_pAnimations = std::make_unique<CAnimResourceManager>(*pFiles);

    if (settings.bControllers) {
        ControllerFirmware_t firmware{.ulVersion = settings.ulControllerFirmwareVersion};
        // With version 0 the manifest is not read, and the offered version keeps its default.
        if (firmware.ulVersion != 0)
            firmware.ulOfferedVersion =
                OfferedFirmwareVersion(LoadFirmwareManifest(GetDriverInterface<IVRResources>(
                                           *services.pContext, IVRResources_Version)),
                                       CSimulatedController::k_ulHardwareRevision, "VRC");
        auto& left = AddDevice<CSimulatedController>(false, m_pAnimations.get(), firmware);
        auto& right = AddDevice<CSimulatedController>(true, m_pAnimations.get(), firmware);
        if (settings.bConformance)
            m_conformance.emplace(services, left, right);
    }
    if (settings.bTracker)
        AddDevice<CSimulatedDevice>(k_tracker);
    if (!settings.sBaseStationFolder.empty())
        AddBaseStations(settings.sBaseStationFolder);
    // Must stay last: the thread walks m_devices without a lock, so a device added after this
    // would race with it.
    m_sampler = std::jthread([this] { SampleAtEachVsync(); });
}

void CSimulator::AddBaseStations(const std::string& sFolder) {
    std::string sError;
    const auto stations = basestations::LoadStationConfiguration(sFolder, &sError);
    if (!stations) {
        // Without a configuration there is no watcher and the path value is not written; the rest
        // of the simulator still starts.
        m_services.pLog->Log(("No base stations: " + sError + "\n").c_str());
        return;
    }
    const Json::Value manifest = LoadFirmwareManifest(
        GetDriverInterface<IVRResources>(*m_services.pContext, IVRResources_Version));
    std::string sObserved;
    std::vector<CSimulatedBaseStation*> watched;
    for (const auto& station : *stations) {
        // The watcher keeps these pointers. It is declared after m_devices and so is destroyed
        // first, which ends its thread while the stations still exist.
        watched.push_back(&AddDevice<CSimulatedBaseStation>(
            station, OfferedFirmwareVersion(manifest, station.ulHardwareId)));
        sObserved += (sObserved.empty() ? "" : ",") + station.sName;
    }
    m_stationWatcher.emplace(std::move(watched));
    // The tracking system names the stations that it observes, for the status app's scans.
    const CPathAccessor paths(GetDriverInterface<IVRPaths>(*m_services.pContext, IVRPaths_Version));
    paths.SetString(m_services.pContext->GetDriverHandle(), "/observed_basestations", sObserved);
}

CSimulator::~CSimulator() {
    // The sampler's lambda takes no stop token, so the jthread's own stop request would not reach
    // it. Without this event the join in its destructor would wait forever.
    m_stop.Set();
}

void CSimulator::RunFrame() {
    // Empties the queue in one frame, and offers an event to all devices, whichever it concerns.
    for (VREvent_t event; m_services.pHost->PollNextEvent(&event);) {
        for (const auto& pDevice : m_devices)
            pDevice->ProcessEvent(event);
    }
    m_headset.FollowDisplayFrequency();
    m_headset.PumpMailbox();
    if (m_conformance)
        m_conformance->PumpMessages();
}

void CSimulator::SampleAtEachVsync() {
    os::SetThreadName(os::GetCurrentThreadId(), "NullSampler");
    // The wait ends early when m_stop is set, which leaves the loop; reaching the deadline means
    // that the next vsync is due. The deadline is asked for anew in each round.
    while (!m_stop.Wait(os::CDeadline::AtTicks(m_pPanel->GetNextVsync().nTicks))) {
        m_pPanel->ReportVsyncs();
        for (const auto& pDevice : m_devices)
            pDevice->Sample();
    }
}
