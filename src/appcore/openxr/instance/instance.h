#pragma once

#include "appcore/openxr/actions/instanceinput.h"
#include "appcore/openxr/core/handle.h"
#include "appcore/openxr/instance/eventqueue.h"
#include "appcore/openxr/instance/extensions.h"
#include "tandril/appcorecore.h"
#include "tandril/events.h"

#include <atomic>
#include <string>

class CClientObjects;
class IXrGraphicsRequirements;

/// The root of an OpenXR application's objects; a process has one at most. While it lives, the
/// client library is connected to the server, and its interfaces are in the interface context.
///
/// Without a headset it has no system, and no connection either.
class CQxrInstance final : public CQxrDispatchableHandle<CQxrInstance, XrInstance> {
public:
    static constexpr const char* k_pchClassName = "CQxrInstance";
    static constexpr uint32_t k_unMaxLayers = 16;

    CQxrInstance(const XrApplicationInfo& application, const CQxrExtensionSet& extensions);
    ~CQxrInstance() override;

    bool Init();

    const XrApplicationInfo& GetApplicationInfo() const { return m_application; }
    bool IsEnabled(EExtension eExtension) const { return m_extensions.IsEnabled(eExtension); }
    std::string GetRuntimeName() const;

    /// Null without a system.
    void* GetGenericInterface(const char* pchVersion) const;
    static CClientObjects& GetClientObjects();

    // A session makes the process the scene application, of which the system has one at most.
    XrResult TransitionToOpenXRScene();
    XrResult TransitionToOpenXRInstance();

    // system.cpp: the headset.
    XrSystemId GetSystemId() const { return m_ulSystemId; }
    bool HasSystem() const { return m_ulSystemId != XR_NULL_SYSTEM_ID; }
    std::string GetSystemName() const;
    /// What each eye's view is like.
    const XrViewConfigurationView& GetView() const { return m_view; }
    XrResult CheckViewConfigurationType(XrViewConfigurationType eType) const;
    bool IsBlendModeSupported(XrViewConfigurationType eType, XrEnvironmentBlendMode eMode) const;

    // paths.cpp: an XrPath is the system's own path handle.
    XrResult StringToPath(std::string_view svPath, XrPath& ulPath) const;
    XrResult PathToString(XrPath ulPath, std::string& sPath) const;

    CQxrInstanceInput& GetInput() { return m_input; }

    // events.cpp.
    CQxrEventQueue& GetEvents() { return m_events; }
    XrResult PollEvent(XrEventDataBuffer& buffer);

    /// Null without a system.
    IXrGraphicsRequirements* GetGraphicsRequirements() const {
        return m_pGraphicsRequirements.get();
    }

    /// What an application must have asked before it creates a session.
    struct GraphicsQueries_t {
        std::atomic<bool> bRequirements = false;
        std::atomic<bool> bVulkanDevice = false;
    };
    GraphicsQueries_t& GetGraphicsQueries() { return m_graphicsQueries; }

private:
    bool InitSystem();
    void InitSupportedFeatures();
    bool IsMetaCompatibilityMode() const;
    void TranslateRuntimeEvents();
    void TranslateRuntimeEvent(const vr::VREvent_t& event);

    const XrApplicationInfo m_application;
    const CQxrExtensionSet m_extensions;
    vr::IAppCoreCore* m_pCore = nullptr;
    std::string m_sTrackingSystem;
    XrSystemId m_ulSystemId = XR_NULL_SYSTEM_ID;
    XrViewConfigurationView m_view{XR_TYPE_VIEW_CONFIGURATION_VIEW};
    std::unique_ptr<IXrGraphicsRequirements> m_pGraphicsRequirements;
    GraphicsQueries_t m_graphicsQueries;
    CQxrEventQueue m_events;
    CQxrInstanceInput m_input{*this};
};
