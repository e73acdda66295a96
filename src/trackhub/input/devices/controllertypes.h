#pragma once

#include "trackhub/input/devices/inputdevices.h"
#include "trackhub/input/remapping/remappingparser.h"

#include <memory>

/// A family of devices that bindings are written for.
struct ControllerTypeInfo_t {
    std::string sControllerType; ///< In lower case, as its devices have it.
    Json::Value inputProfile;
    vr::ETrackedDeviceClass eClass = vr::TrackedDeviceClass_Invalid;
    std::string sLegacyBindingUri;
    std::multimap<std::string, std::string> defaultBindings; ///< URLs, by lower-case app key.

    // Under /controller_type/<type>. The last two are written in each application's container.
    vr::PathHandle_t ulBindingNamePath = 0;
    vr::PathHandle_t ulBindingUrlPath = 0;
    vr::PathHandle_t ulBindingErrorPath = 0;

    // Whose bindings serve when an application has none for this type.
    std::vector<RemappingLayout_t> remappingLayouts; ///< Best first.
    std::string sCompatibilityModeControllerType;
    std::string sFallbackControllerType;

    uint32_t unActiveDeviceCount = 0;
    bool bIsStub = false; ///< The next profile of this type takes its place.
    bool bHasSimulationSettings = false;
    bool bRemappingPending = false; ///< The profile's remapping has not parsed whole yet.

    /// Null when bindings for that type cannot be remapped to this one.
    const RemappingLayout_t* FindRemappingFrom(std::string_view svControllerType) const;
    std::vector<std::string> GetDefaultBindingUrls(const std::string& sAppKey) const;
};

using ControllerTypePtr = std::shared_ptr<const ControllerTypeInfo_t>;

/// The registry of controller types. For any thread: a record never changes once it is handed out,
/// and the lock is held only to find or replace one. Types are registered on the main thread.
class CControllerTypes {
public:
    CControllerTypes(const InputServices_t& services, CInputDevices& devices)
        : m_services(services), m_devices(devices) {}

    /// The well-known types, which applications name whether or not such a device exists.
    void CreateBuiltInTypes();

    /// A type that exists stays as it is, unless it is a placeholder. With bAllowNested the types
    /// that the profile lists under "tracker_types" are registered too.
    void CreateOrUpdateControllerType(const Json::Value& profile, bool bAllowNested);

    /// For when all drivers are loaded: a remapping may name types that came after its own.
    void SetUpDeviceRemapping();

    /// To be called when a device has changed its type.
    void RequestRecount() { m_bRecountDevices = true; }

    /// Brings the device counts up to date. True when bindings must be chosen again: since the last
    /// call a type was created or replaced, or got its first device.
    bool TakeChanges();

    /// Ignores case. Null for an unknown type.
    ControllerTypePtr Find(std::string_view svControllerType) const;
    /// In the order of their names.
    std::vector<ControllerTypePtr> GetAll() const;
    /// The null value for an unknown type.
    Json::Value GetInputProfileForControllerType(std::string_view svControllerType) const;

private:
    struct BuiltInProfile_t;

    void CreateBuiltInType(const BuiltInProfile_t& builtIn);
    void CreateControllerTypeFromPath(const std::string& sPath, bool bAllowNested);
    void CreateHMDControllerTypeFromPath(const std::string& sPath);
    void CreateNestedTypes(const Json::Value& profile, bool bAllowNested);
    void PublishProfile(ControllerTypeInfo_t& type) const;
    void ParseRemapping(ControllerTypeInfo_t& type) const;
    void Store(ControllerTypeInfo_t type);

    const InputServices_t& m_services;
    CInputDevices& m_devices;
    CRemappingParser m_remappingParser;
    bool m_bDriversLoaded = false;
    bool m_bRecountDevices = false;
    bool m_bReloadAllBindings = false;

    mutable std::mutex m_mutex;
    std::map<std::string, ControllerTypePtr> m_types;
};
