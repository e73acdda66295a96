#pragma once

#include "scenemixer/output/virtualdisplayplugins.h"
#include "vrcommon/drivers/drivereventreader.h"
#include "vrcommon/drivers/drivermanager.h"

class CCompositorDriverContext;

/// The parts of drivers that run in the compositor: those of display redirects, whose virtual
/// displays then get their frames without the server. For the main thread.
class CCompositorPlugins {
public:
    CCompositorPlugins();
    ~CCompositorPlugins();

    /// A plug-in that does not load is logged, and is no failure. The ring must outlast Shutdown.
    bool Init(const CEventRingReader::Ring_t& events);
    void Shutdown();

    bool HasVirtualDisplay() const { return m_bHasVirtualDisplay; }

private:
    void Load(uint32_t unDriver, const CEventRingReader::Ring_t& events);

    CDriverManager m_driverManager;
    std::vector<std::unique_ptr<CCompositorDriverContext>> m_contexts;
    CVirtualDisplayPlugins m_virtualDisplays;
    bool m_bHasVirtualDisplay = false;
};

/// The name of the driver that a device belongs to.
std::string GetTrackingSystemName(vr::TrackedDeviceIndex_t unDevice);
