#pragma once

#include "appcore/input/inputservices.h"
#include "tandril/rendermodels.h"

#include <mutex>
#include <unordered_map>

struct LiveBinding_t;

/// What lies behind the handle of a device path, or of a source below one. For any thread.
class CInputOrigins {
public:
    explicit CInputOrigins(const InputServices_t& services) : m_services(services) {}

    /// Another server has other handles.
    void Forget();

    // All give nothing for the handle of any other path.

    /// The device's index is invalid while no device is at the path.
    std::optional<vr::OriginTrackedDeviceInfo_t> GetDeviceInfo(vr::PathHandle_t ulOrigin);
    /// As "Left Hand Lumetra Controller Trigger". `unSections` are `vr::EOriginNameSections`.
    std::optional<std::string> GetLocalizedName(vr::PathHandle_t ulOrigin, uint32_t unSections);
    /// Relative to the device: a pose component's value, or where its model has the control.
    std::optional<vr::HmdMatrix34_t> GetLocalPose(vr::PathHandle_t ulOrigin,
                                                  vr::TrackedDeviceIndex_t& unDevice);

    bool GetComponentStateForBindings(const char* pchModel, const char* pchComponent,
                                      std::span<const vr::ActionBindingInfo_t> bindings,
                                      vr::ComponentState_t& state) const;

private:
    struct Origin_t {
        vr::PathHandle_t ulDevicePath;
        vr::PathHandle_t ulComponentPath; ///< Invalid for the device itself.
    };

    /// The names of a device's render model, and of its part that stands for a source.
    struct ModelPart_t {
        char rchModel[1024];
        char rchComponent[sizeof(vr::OriginTrackedDeviceInfo_t::rchRenderModelComponent)];
    };

    std::optional<Origin_t> Split(vr::PathHandle_t ulOrigin);
    ModelPart_t FindModelPart(vr::PropertyContainerHandle_t ulDevice,
                              vr::PathHandle_t ulComponentPath) const;

    const InputServices_t& m_services;
    std::mutex m_mutex;
    std::unordered_map<vr::PathHandle_t, Origin_t> m_origins;
};

/// Where a binding of a pose or skeleton lies relative to its device, now.
vr::HmdMatrix34_t ReadBoundPose(const vr::CPathAccessor& paths,
                                vr::PropertyContainerHandle_t ulDevice,
                                const LiveBinding_t& binding);
