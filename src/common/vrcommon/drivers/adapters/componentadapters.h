#pragma once

#include "tandril/drivercamera.h"
#include "tandril/driverdevice.h"
#include "tandril/virtualdisplay.h"
#include "vrcommon/drivers/adapters/interfaceversionset.h"

#include <functional>
#include <memory>

/// A component with the operations of its newest version: the driver's own object, which this does
/// not own, or an adapter around an earlier version, which it does. Null when there is none.
template <class Interface>
using ComponentPtr_t = std::shared_ptr<Interface>;

/// Where components come from: a device, or a compositor plug-in.
struct ComponentSource_t {
    template <class Object>
    ComponentSource_t(Object& object, InterfaceVersionSet_t driverVersions)
        : GetComponent(std::bind_front(&Object::GetComponent, &object)),
          versions(std::move(driverVersions)) {}

    std::function<void*(const char* pchVersion)> GetComponent;
    InterfaceVersionSet_t versions;
};

// Each asks for the highest version of its family that the driver has declared, and for no other.
ComponentPtr_t<vr::IVRDisplayComponent> GetDisplayComponentAdapter(const ComponentSource_t& source);
ComponentPtr_t<vr::IVRDriverDirectModeComponent>
GetDriverDirectModeComponentAdapter(const ComponentSource_t& source);
ComponentPtr_t<vr::IVRCameraComponent> GetCameraComponentAdapter(const ComponentSource_t& source);
ComponentPtr_t<vr::IVRVirtualDisplay>
GetVirtualDisplayComponentAdapter(const ComponentSource_t& source);
ComponentPtr_t<vr::IVRControllerComponent>
GetControllerComponentAdapter(const ComponentSource_t& source);
