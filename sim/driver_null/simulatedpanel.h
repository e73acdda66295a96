#pragma once

#include "driver_null/debugcommands.h"
#include "driver_null/outputs/frameoutput.h"
#include "driver_null/simulatorsettings.h"
#include "os/process.h"
#include "rtpanel/panel/panelconnector.h"

/// The headset's panel: its place in the connector, the driver's own way of feeding it where one
/// is chosen, and the window that shows it.
class CSimulatedPanel {
public:
    static constexpr int32_t k_nEdidVendorId = 0xAD32; ///< "LUM"

    /// Null, with a log line, on failure.
    static std::unique_ptr<CSimulatedPanel> Create(const vr::DriverServices_t& services,
                                                   const SimulatorSettings_t& settings);
    ~CSimulatedPanel();

    bool IsFedByDriver() const { return m_pOutput != nullptr; }

    /// Of the driver's own output; else null, and 0.
    void* GetComponent(const char* pchVersion) const;
    uint64_t GetAdapterLuid() const;

    void SetRate(uint32_t unRate);
    Vsync_t GetNextVsync() const { return m_pConnector->GetClock().GetNext(); }

    /// Tells the server of the vsyncs since the last call, unless it has another source for them.
    /// For one thread.
    void ReportVsyncs();

    void AddCommands(CDebugCommands& commands) const;

private:
    explicit CSimulatedPanel(const vr::DriverServices_t& services) : m_services(services) {}

    bool LoadOutput(EOutput eOutput);
    void StartViewer();

    const vr::DriverServices_t& m_services;
    std::unique_ptr<CPanelConnector> m_pConnector;
    std::unique_ptr<IFrameOutput> m_pOutput;
    std::optional<os::CProcess> m_viewer;
    uint64_t m_ulReportedVsync = 0;
};
