#include "scenemixer/process/compositorplugins.h"

#include "tandril/containerhandles.h"
#include "tandril/driverhost.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/drivers/driverlog.h"

using namespace vr;

namespace {

class CSceneMixerDriverHostLatest final : public ISceneMixerDriverHost {
public:
    CSceneMixerDriverHostLatest(const CEventRingReader::Ring_t& events, uint32_t unDriver)
        : m_reader(events, unDriver, CDriverEventReader::EUnconvertible::Skip) {}

    bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize) override {
        return m_reader.PollNextEvent(pEvent, unEventSize);
    }

private:
    CDriverEventReader m_reader;
};

bool HasDisplayRedirect(const std::string& sDriver) {
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (VRSystem()->GetTrackedDeviceClass(unDevice) == TrackedDeviceClass_DisplayRedirect &&
            GetTrackingSystemName(unDevice) == sDriver)
            return true;
    }
    return false;
}

} // namespace

/// What one plug-in gets of the compositor: its events, a log, and every interface of a client.
class CCompositorDriverContext final : public IVRDriverContext {
public:
    CCompositorDriverContext(const CEventRingReader::Ring_t& events, uint32_t unDriver,
                             std::string sName)
        : m_host(events, unDriver), m_log(std::move(sName)), m_unDriver(unDriver) {}

    void* GetGenericInterface(const char* pchVersion, EVRInitError* peError) override {
        if (peError)
            *peError = VRInitError_None;
        if (StringEqualsIgnoreCase(EmptyIfNull(pchVersion), ISceneMixerDriverHost_Version))
            return static_cast<ISceneMixerDriverHost*>(&m_host);
        if (StringEqualsIgnoreCase(EmptyIfNull(pchVersion), IVRDriverLog_Version))
            return static_cast<IVRDriverLog*>(&m_log);
        return VR_GetGenericInterface(pchVersion, peError);
    }

    DriverHandle_t GetDriverHandle() override {
        return MakeContainerHandle(ContainerKind_Driver, m_unDriver);
    }

private:
    CSceneMixerDriverHostLatest m_host;
    CDriverLog m_log;
    uint32_t m_unDriver;
};

CCompositorPlugins::CCompositorPlugins() = default;
CCompositorPlugins::~CCompositorPlugins() = default;

bool CCompositorPlugins::Init(const CEventRingReader::Ring_t& events) {
    if (m_driverManager.Init() != VRInitError_None) {
        LogInfo("Failed to initialize driver manager!\n");
        return false;
    }

    std::vector<IVRVirtualDisplay*> displays;
    for (uint32_t unDriver = 0; unDriver < m_driverManager.GetDriverCount(); ++unDriver) {
        if (m_driverManager.IsDriverAvailable(unDriver) &&
            HasDisplayRedirect(m_driverManager.GetDriverName(unDriver)))
            Load(unDriver, events);
        displays.push_back(m_driverManager.FindVirtualDisplayComponentForDriver(unDriver));
        m_bHasVirtualDisplay |= displays.back() != nullptr;
    }
    if (m_bHasVirtualDisplay)
        m_virtualDisplays.Register(std::move(displays));
    return true;
}

void CCompositorPlugins::Load(uint32_t unDriver, const CEventRingReader::Ring_t& events) {
    const std::string& sName = m_driverManager.GetDriverName(unDriver);
    m_contexts.push_back(std::make_unique<CCompositorDriverContext>(events, unDriver, sName));
    if (const EVRInitError eError = m_driverManager.LoadDriver(
            unDriver, EDriverProviderKind::CompositorPlugin, m_contexts.back().get())) {
        LogInfo("Unable to load compositor plugin for driver %s: %s\n", sName.c_str(),
                VR_GetVRInitErrorAsSymbol(eError));
    }
}

void CCompositorPlugins::Shutdown() {
    m_virtualDisplays.Cleanup();
    m_driverManager.CleanupDrivers();
    m_contexts.clear();
}

std::string GetTrackingSystemName(TrackedDeviceIndex_t unDevice) {
    const CPropertyAccessor properties(vr_internal::VRProperties());
    return properties.GetString(properties.TrackedDeviceToPropertyContainer(unDevice),
                                Prop_TrackingSystemName_String);
}
