#include "trackhub/core/devices/devicerequests.h"

#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "trackhub/core/devices/devicehub.h"
#include "vrcore/ipc/connectionthread.h"

using namespace vr;

namespace {

/// Nothing when there is no such device.
std::optional<std::string> SendDebugRequest(const CDriverManager& drivers,
                                            const CVRMsg_DriverDebugRequest& request) {
    constexpr uint32_t k_unResponseSize = 32768;
    ITrackedDeviceServerDriver* pDevice = drivers.GetTrackedDeviceDriver(request.device_index());
    if (!pDevice)
        return std::nullopt;
    std::vector<char> response(k_unResponseSize);
    pDevice->DebugRequest(request.request().c_str(), response.data(), k_unResponseSize);
    response.back() = '\0';
    return response.data();
}

void PowerOffTrackedDevice(const CDriverManager& drivers, TrackedDeviceIndex_t unDevice) {
    if (ITrackedDeviceServerDriver* pDevice = drivers.GetTrackedDeviceDriver(unDevice)) {
        LogInfo("PowerOffTrackedDevice for %d\n", unDevice);
        pDevice->EnterStandby();
    } else {
        LogInfo("PowerOffTrackedDevice for %d - Could not find driver\n", unDevice);
    }
}

void ListDisplays(const DeviceServices_t& services, const std::string& sDriver,
                  CVRMsg_GetDisplayInfoResponse& response) {
    const int32_t nDriver = services.drivers.FindDriver(sDriver);
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (services.drivers.GetTrackedDeviceDriverIndex(unDevice) != nDriver ||
            !services.drivers.GetDisplayComponent(unDevice)) {
            continue;
        }
        auto& display = *response.add_displays();
        display.set_serial_number(
            services.GetProperty<std::string>(unDevice, Prop_SerialNumber_String));
        display.set_model_number(
            services.GetProperty<std::string>(unDevice, Prop_ModelNumber_String));
        display.set_display_id(display.serial_number());
    }
}

void RegisterDriverHandlers(CConnectionThread& connection, CDeviceHub& devices) {
    CDriverManager& drivers = devices.GetServices().drivers;
    connection.RegisterHandler<VRMsg_GetDriverInfo>([&](auto&, const auto&, auto& response) {
        for (uint32_t unDriver = 0; unDriver < drivers.GetDriverCount(); ++unDriver)
            response.add_drivers()->set_name(drivers.GetDriverName(unDriver));
        return true;
    });
    connection.RegisterHandler<VRMsg_GetDisplayInfo>(
        [&](auto&, const auto& request, auto& response) {
            ListDisplays(devices.GetServices(), request.driver_name(), response);
            return true;
        });
    connection.RegisterHandler<VRMsg_GetDriverDetail>(
        [&](auto&, const auto& request, auto& response) {
            response.set_init_error(devices.GetRunner().GetDriverError(request.driver_name()));
            return true;
        });
}

} // namespace

void RegisterDeviceHandlers(CConnectionThread& connection, CDeviceHub& devices) {
    RegisterDriverHandlers(connection, devices);
    devices.GetOutputs().RegisterHandlers(connection);
    devices.GetCameras().RegisterHandlers(connection);

    const CDriverManager& drivers = devices.GetServices().drivers;
    connection.RegisterHandler<VRMsg_DriverDebugRequest>(
        [&](auto&, const auto& request, auto& response) {
            if (const auto sResponse = SendDebugRequest(drivers, request))
                response.set_response(*sResponse);
            return true;
        });
    connection.RegisterHandler<VRMsg_DriverDebugRequestAsync>([&](auto&, const auto& request) {
        SendDebugRequest(drivers, request);
        return true;
    });
    connection.RegisterHandler<VRMsg_PowerOffTrackedDevice>([&](auto&, const auto& request) {
        PowerOffTrackedDevice(drivers, request.device_index());
        return true;
    });
    connection.RegisterHandler<VRMsg_TriggerHapticPulse>([&](auto&, const auto& request) {
        devices.TriggerHapticPulse(request.device_index(), request.duration_us());
        return true;
    });
    connection.RegisterHandler<VRMsg_ExtendActivityTimeout>([&](auto&, const auto& request) {
        if (devices.GetTable().IsPublished(request.device_index()))
            devices.GetActivity().ExtendActivityTimeout(request.device_index(), request.seconds());
        return true;
    });
}
