#include "appcore/input/devicesimulation.h"

#include "appcore/connection/appcore.h"
#include "appcore/input/bindingfiles.h"
#include "generated_proto/vr_input_messages.pb.h"
#include "vrcommon/input/inputpaths.h"
#include "vrcommon/input/simulaterendermodel.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcommon/rendermodels/rendermodelmanager.h"
#include "vrcore/json.h"

using namespace vr;

void CDeviceSimulation::ClearOverrides() const {
    if (m_services.core.GetApplicationType() != VRApplication_Scene)
        return;
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (m_services.PeekTracking().devices[unDevice].eClass == TrackedDeviceClass_Invalid)
            continue;
        for (const auto eProperty : {Prop_ControllerType_String, Prop_RenderModelName_String})
            m_services.Properties().Erase(
                m_services.core.TrackedDeviceToPropertyContainer(unDevice), eProperty);
    }
}

void CDeviceSimulation::Apply(const CBindingFiles& files) {
    std::vector<Device_t> devices;
    for (const char* pchPath : DevicePathAvailability_t::k_standardPaths) {
        const auto device =
            Describe(pchPath, JsonGetObject(files.FindDocument(pchPath), "options"));
        if (device && std::ranges::count(devices, device->ulContainer, &Device_t::ulContainer) == 0)
            devices.push_back(*device);
    }
    {
        const std::scoped_lock lock(m_mutex);
        if (devices == m_devices)
            return;
        m_devices = devices;
    }
    ClearOverrides();
    for (const Device_t& device : devices)
        WriteOverrides(device);
    m_services.renderModels.ClearModelInfoCaches();
}

std::optional<CDeviceSimulation::Device_t>
CDeviceSimulation::Describe(const std::string& sDevicePath, const Json::Value& options) const {
    Device_t device{};
    device.sSimulatedType = JsonGetString(options, "simulated_controller_type");
    if (device.sSimulatedType.empty() || device.sSimulatedType == "none")
        return std::nullopt;

    device.sPath = sDevicePath;
    device.ulContainer = m_services.FindDevice(sDevicePath);
    device.sRealType = m_services.GetControllerType(device.ulContainer);
    device.sRealModel =
        m_services.Properties().GetString(device.ulContainer, Prop_RenderModelName_String);

    const Json::Value profile = m_services.GetInputProfile(device.sSimulatedType);
    const Json::Value& models =
        JsonMember(JsonMember(profile, "simulation_settings"), "render_model");
    device.sSimulatedModel = JsonGetString(models, sDevicePath);
    if (!device.sSimulatedModel.empty())
        device.eModelMode = ParseSimulateRenderModel(JsonMember(options, "simulate_rendermodel"));
    return device;
}

void CDeviceSimulation::WriteOverrides(const Device_t& device) const {
    if (m_services.core.GetApplicationType() != VRApplication_Scene)
        return;
    const PropertyContainerHandle_t ulOverrides = m_services.core.TrackedDeviceToPropertyContainer(
        PropertyContainerToDeviceIndex(device.ulContainer));
    m_services.Properties().SetString(ulOverrides, Prop_ControllerType_String,
                                      device.sSimulatedType);
    if (device.eModelMode == ESimulateRenderModel::Full)
        m_services.Properties().SetString(ulOverrides, Prop_RenderModelName_String,
                                          device.sSimulatedModel);
}

std::optional<CDeviceSimulation::Device_t>
CDeviceSimulation::Find(PropertyContainerHandle_t ulDevice) {
    const std::scoped_lock lock(m_mutex);
    const auto found = std::ranges::find(m_devices, ulDevice, &Device_t::ulContainer);
    return found != m_devices.end() ? std::optional(*found) : std::nullopt;
}

ESimulateRenderModel
CDeviceSimulation::GetSimulateRenderModelMode(PropertyContainerHandle_t ulDevice) {
    const auto device = Find(ulDevice);
    return device ? device->eModelMode : ESimulateRenderModel::None;
}

std::optional<std::string>
CDeviceSimulation::GetOriginalComponentPath(PropertyContainerHandle_t ulDevice,
                                            const std::string& sPath) {
    const auto device = Find(ulDevice);
    if (!device)
        return std::nullopt;
    CVRMsg_Input_GetOriginalComponentPath request;
    request.set_original_controller_type(device->sSimulatedType);
    request.set_controller_type(device->sRealType);
    request.set_component_path(device->sPath + sPath);
    const auto response =
        m_services.connection.SendMessageAndWait<VRMsg_Input_GetOriginalComponentPath>(request);
    if (!response || response->error() != VRInputError_None)
        return std::nullopt;
    return SplitComponentPath(response->original_component_path()).sComponent;
}

std::string CDeviceSimulation::MapSimulatedModelName(const std::string& sModelName) {
    const std::scoped_lock lock(m_mutex);
    for (const Device_t& device : m_devices) {
        if (device.eModelMode == ESimulateRenderModel::NameOnly && device.sRealModel == sModelName)
            return device.sSimulatedModel;
    }
    return sModelName;
}
