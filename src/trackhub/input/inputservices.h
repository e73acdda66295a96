#pragma once

#include "tandril/propertyaccessor.h"
#include "vrcommon/input/actionbindingcategory.h"

#include <json/forwards.h>

class CClientList;
class CEventQueue;
class CPathManager_Server;
class CSettingsManager;
class CVRResourcesLatest;

namespace vr {
class IVRRenderModels;
struct EyeGazeSample_t;
} // namespace vr

/// What an application's entry in the application list says about its input.
struct RegisteredInput_t {
    struct Binding_t {
        std::string sControllerType;
        std::string sUrl;
        EActionBindingCategory eCategory;
    };

    std::string sActionManifestUrl; ///< May be empty, or "none".
    std::vector<Binding_t> defaultBindings;
};

/// What the input server asks of the rest of the server, on any thread.
class IInputHost {
public:
    virtual void SendMailboxMessage(const std::string& sMailbox, const Json::Value& message) = 0;
    virtual void SetEyeGaze(const vr::EyeGazeSample_t& sample) = 0;
    /// Empty for an unknown application.
    virtual RegisteredInput_t GetRegisteredInput(const std::string& sAppKey) = 0;
    virtual bool IsDriverPresent(const char* pchDriver) = 0;
    virtual bool IsDeviceConnected(vr::TrackedDeviceIndex_t unDevice) = 0;
    virtual bool IsQuarnAvailable() = 0;

protected:
    ~IInputHost() = default;
};

/// Hears of component updates, on the driver's thread and with no lock held.
class IInputServerListener {
public:
    virtual void OnBooleanComponentUpdated(vr::PropertyContainerHandle_t ulContainer,
                                           const std::string& sName, vr::PathHandle_t ulPath,
                                           bool bValue, int64_t nTicks) = 0;
    virtual void OnScalarComponentUpdated(vr::PropertyContainerHandle_t /*ulContainer*/,
                                          const std::string& /*sName*/, vr::PathHandle_t /*ulPath*/,
                                          float /*flValue*/, int64_t /*nTicks*/) {}

protected:
    ~IInputServerListener() = default;
};

/// The members of the server that everything about input works with.
struct InputServices_t {
    IInputHost& host;
    CSettingsManager& settings;
    CPathManager_Server& pathManager;
    CVRResourcesLatest& resources;
    vr::IVRRenderModels& renderModels;
    CEventQueue& events;
    CClientList& clients;
    vr::CPathAccessor paths;
    vr::CPropertyAccessor properties;
};
