#pragma once

#include "tandril/handles.h"

#include <optional>
#include <string>

enum class ESimulateRenderModel {
    None = 0,
    NameOnly = 1, ///< The application gets the simulated controller's model under the real name.
    Full = 2,     ///< The device reports the simulated model, which its real inputs must move.
};

/// What the input client knows of bindings that make one controller appear as another.
/// Called on any thread, with no lock of the render model manager held.
class IDeviceSimulation {
public:
    virtual ESimulateRenderModel
    GetSimulateRenderModelMode(vr::PropertyContainerHandle_t ulDevice) = 0;

    /// The real device's component that stands behind one of the simulated device.
    virtual std::optional<std::string>
    GetOriginalComponentPath(vr::PropertyContainerHandle_t ulDevice, const std::string& sPath) = 0;

    /// The model to show in place of the named one; the same name unless it is simulated by name.
    virtual std::string MapSimulatedModelName(const std::string& sModelName) = 0;

protected:
    ~IDeviceSimulation() = default;
};
