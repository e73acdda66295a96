#include "driver_null/simulator.h"

#include "os/thread.h"
#include "vrcommon/animation/animresourcemanager.h"

using namespace vr;

namespace {

constexpr ComponentSpec_t k_trackerComponents[] = {{"/input/power/click", EComponentKind::Switch}};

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
Device& CSimulator::AddDevice(Arguments&&... arguments) {
    auto pDevice = std::make_unique<Device>(m_services, std::forward<Arguments>(arguments)...);
    Device& device = *pDevice;
    m_devices.push_back(std::move(pDevice));
    device.Announce();
    return device;
}

CSimulator::CSimulator(const DriverServices_t& services, const SimulatorSettings_t& settings,
                       std::unique_ptr<CSimulatedPanel> pPanel)
    : m_services(services), m_pPanel(std::move(pPanel)), m_mailboxContext(*services.pContext),
      m_headset(AddDevice<CSimulatedHeadset>(settings, *m_pPanel)) {
    if (auto* pFiles = GetDriverInterface<IVRResources>(*services.pContext, IVRResources_Version))
        m_pAnimations = std::make_unique<CAnimResourceManager>(*pFiles);

    if (settings.bControllers) {
        auto& left = AddDevice<CSimulatedController>(false, m_pAnimations.get());
        auto& right = AddDevice<CSimulatedController>(true, m_pAnimations.get());
        if (settings.bConformance)
            m_conformance.emplace(services, left, right);
    }
    if (settings.bTracker)
        AddDevice<CSimulatedDevice>(k_tracker);
    if (!settings.sBaseStationFolder.empty())
        AddBaseStations(settings.sBaseStationFolder);
    m_sampler = std::jthread([this] { SampleAtEachVsync(); });
}

void CSimulator::AddBaseStations(const std::string& sFolder) {
    std::string sError;
    const auto stations = basestations::LoadStationConfiguration(sFolder, &sError);
    if (!stations) {
        m_services.pLog->Log(("No base stations: " + sError + "\n").c_str());
        return;
    }
    std::string sObserved;
    for (const auto& station : *stations) {
        AddDevice<CSimulatedBaseStation>(station);
        sObserved += (sObserved.empty() ? "" : ",") + station.sName;
    }
    // The tracking system names the stations that it observes, for the status app's scans.
    const CPathAccessor paths(GetDriverInterface<IVRPaths>(*m_services.pContext, IVRPaths_Version));
    paths.SetString(m_services.pContext->GetDriverHandle(), "/observed_basestations", sObserved);
}

CSimulator::~CSimulator() {
    m_stop.Set();
}

void CSimulator::RunFrame() {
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
    while (!m_stop.Wait(os::CDeadline::AtTicks(m_pPanel->GetNextVsync().nTicks))) {
        m_pPanel->ReportVsyncs();
        for (const auto& pDevice : m_devices)
            pDevice->Sample();
    }
}
