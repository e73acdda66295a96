#pragma once

#include "appcore/input/inputservices.h"
#include "vrcommon/rendermodels/devicesimulation.h"

#include <mutex>

class CBindingFiles;

/// Makes controllers appear as the type that a remapped binding was written for, so that an
/// application which knows only that type still recognises them. For any thread.
///
/// The render models come from the simulated type's input profile:
///     "simulation_settings": {"render_model": {"/user/hand/left": NAME, ...}}
class CDeviceSimulation final : public IDeviceSimulation {
public:
    explicit CDeviceSimulation(const InputServices_t& services) : m_services(services) {}

    /// A scene application reads device properties through containers that outlast it. This drops
    /// what it, or the one before it, has put there.
    void ClearOverrides() const;
    void Apply(const CBindingFiles& files);

    ESimulateRenderModel
    GetSimulateRenderModelMode(vr::PropertyContainerHandle_t ulDevice) override;
    std::optional<std::string> GetOriginalComponentPath(vr::PropertyContainerHandle_t ulDevice,
                                                        const std::string& sPath) override;
    std::string MapSimulatedModelName(const std::string& sModelName) override;

private:
    struct Device_t {
        vr::PropertyContainerHandle_t ulContainer;
        std::string sPath;
        std::string sRealType, sSimulatedType;
        std::string sRealModel, sSimulatedModel;
        ESimulateRenderModel eModelMode;

        bool operator==(const Device_t&) const = default;
    };

    std::optional<Device_t> Describe(const std::string& sDevicePath,
                                     const Json::Value& options) const;
    void WriteOverrides(const Device_t& device) const;
    std::optional<Device_t> Find(vr::PropertyContainerHandle_t ulDevice);

    const InputServices_t& m_services;
    std::mutex m_mutex;
    std::vector<Device_t> m_devices;
};
