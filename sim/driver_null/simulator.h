#pragma once

#include "driver_null/conformancemailbox.h"
#include "driver_null/mailboxcontext.h"
#include "driver_null/simulatedbasestation.h"
#include "driver_null/simulatedcontroller.h"
#include "driver_null/simulatedheadset.h"
#include "driver_null/simulatedpanel.h"
#include "driver_null/stationwatcher.h"
#include "os/event.h"

#include <optional>
#include <thread>

/// All the simulated hardware, from the driver's start to its clean-up.
class CSimulator {
public:
    CSimulator(const vr::DriverServices_t& services, const SimulatorSettings_t& settings,
               std::unique_ptr<CSimulatedPanel> pPanel);
    ~CSimulator();

    /// On the server's main thread.
    void RunFrame();

private:
    /// Makes a device, which the server learns of once it is announced,
    template <typename Device, typename... Arguments>
    Device& MakeDevice(Arguments&&... arguments);
    /// or at once.
    template <typename Device, typename... Arguments>
    Device& AddDevice(Arguments&&... arguments);
    void SampleAtEachVsync();
    /// The stations of the room's description, and the path value that names them.
    void AddBaseStations(const std::string& sFolder);

    const vr::DriverServices_t& m_services;
    std::unique_ptr<CSimulatedPanel> m_pPanel;
    std::unique_ptr<CAnimResourceManager> m_pAnimations;
    CMailboxContext m_mailboxContext; ///< Outlives the mailboxes of the devices.
    std::vector<std::unique_ptr<CSimulatedDevice>> m_devices;
    CSimulatedHeadset& m_headset;
    std::optional<CConformanceMailbox> m_conformance;
    os::CEvent m_stop;
    std::jthread m_sampler;
    std::optional<CStationWatcher> m_stationWatcher;
};
