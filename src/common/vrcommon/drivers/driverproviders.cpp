#include "vrcommon/drivers/driverproviders.h"

#include "vrcommon/drivers/legacyproviders.h"
#include "vrcore/log.h"

using namespace vr;

namespace {

class CServerTrackedDeviceProvider_Latest final
    : public CForwardingProvider<IServerTrackedDeviceProvider,
                                 IServerTrackedDeviceProvider_Version> {
public:
    using CForwardingProvider::CForwardingProvider;

    EVRInitError Init(IVRDriverContext* /*pContext*/) override {
        return m_driver.Init(GetDriverContext());
    }
    const char* const* GetInterfaceVersions() override { return m_driver.GetInterfaceVersions(); }
};

/// An object that comes with an error does not count.
void* AskFactory(DriverFactory_t& factory, const char* pchVersion, int* pnError = nullptr) {
    int nError = 0;
    void* pObject = factory(pchVersion, &nError);
    if (pnError)
        *pnError = nError;
    return nError == 0 ? pObject : nullptr;
}

template <class Wrapper>
std::unique_ptr<CServerTrackedDeviceProvider> TryServerProvider(DriverFactory_t& factory,
                                                                IVRDriverContext& context) {
    void* pDriver = AskFactory(factory, Wrapper::k_pchVersion);
    return pDriver ? std::make_unique<Wrapper>(pDriver, context) : nullptr;
}

std::vector<std::string> ReadVersionList(const char* const* ppchVersions) {
    std::vector<std::string> versions;
    for (; ppchVersions && *ppchVersions; ++ppchVersions)
        versions.emplace_back(*ppchVersions);
    return versions;
}

} // namespace

EVRInitError CServerTrackedDeviceProvider::InitProvider(const std::string& sDriverName) {
    if (const EVRInitError eError = Init(&m_context))
        return eError;
    LogInfo("  driver %s implements interfaces %s\n", sDriverName.c_str(),
            RefreshInterfaceVersions().c_str());
    return VRInitError_None;
}

std::string CServerTrackedDeviceProvider::RefreshInterfaceVersions() {
    const std::vector<std::string> versions = ReadVersionList(GetInterfaceVersions());
    std::string sText;
    for (const std::string& sVersion : versions)
        sText += sVersion + " ";

    const std::lock_guard lock(m_mutex);
    m_interfaceVersions = {versions.begin(), versions.end()};
    return sText;
}

InterfaceVersionSet_t CServerTrackedDeviceProvider::GetInterfaceVersionSet() const {
    const std::lock_guard lock(m_mutex);
    return m_interfaceVersions;
}

CTrackedDeviceServerDriverAdapter*
CServerTrackedDeviceProvider::GetOrCreateDeviceAdapter(void* pDriverObject) {
    if (!pDriverObject)
        return nullptr;
    const std::lock_guard lock(m_mutex);
    for (const auto& pAdapter : m_deviceAdapters) {
        if (pAdapter->GetDriverObject() == pDriverObject)
            return pAdapter.get();
    }
    auto pAdapter = CreateTrackedDeviceAdapter(pDriverObject, m_context, m_interfaceVersions);
    return pAdapter ? m_deviceAdapters.emplace_back(std::move(pAdapter)).get() : nullptr;
}

EVRInitError CCompositorPluginProvider::Init(IVRDriverContext* pContext) {
    if (const EVRInitError eError = m_driver.Init(pContext))
        return eError;
    const std::vector<std::string> versions = ReadVersionList(GetInterfaceVersions());
    m_interfaceVersions = {versions.begin(), versions.end()};
    return VRInitError_None;
}

std::unique_ptr<CServerTrackedDeviceProvider> CreateServerProvider(DriverFactory_t& factory,
                                                                   IVRDriverContext& context) {
    for (const auto TryVersion : {TryServerProvider<CServerTrackedDeviceProvider_Latest>,
                                  TryServerProvider<CServerTrackedDeviceProvider_002>,
                                  TryServerProvider<CServerTrackedDeviceProvider_003>}) {
        if (auto pProvider = TryVersion(factory, context))
            return pProvider;
    }
    return nullptr;
}

std::unique_ptr<CWatchdogTrackedDeviceProvider> CreateWatchdogProvider(DriverFactory_t& factory) {
    auto* pDriver =
        static_cast<IVRWatchdogProvider*>(AskFactory(factory, IVRWatchdogProvider_Version));
    return pDriver ? std::make_unique<CWatchdogTrackedDeviceProvider>(*pDriver) : nullptr;
}

std::unique_ptr<CCompositorPluginProvider> CreateSceneMixerPluginProvider(DriverFactory_t& factory,
                                                                          int& nFactoryError) {
    auto* pDriver = static_cast<ISceneMixerPluginProvider*>(
        AskFactory(factory, ISceneMixerPluginProvider_Version, &nFactoryError));
    return pDriver ? std::make_unique<CCompositorPluginProvider>(*pDriver) : nullptr;
}
