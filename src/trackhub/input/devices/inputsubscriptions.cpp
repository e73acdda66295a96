#include "trackhub/input/devices/inputsubscriptions.h"

#include "tandril/containerhandles.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/threadwatchdog.h"

#include <utility>

using namespace vr;

struct CInputSubscriptions::Request_t {
    const char* pchType;
    const char* pchLogName;
    bool bStates; ///< Component values, and not the use of input sources.
    bool bSubscribe;
};

bool CInputSubscriptions::Init() {
    static constexpr Request_t k_requests[] = {
        {"request_input_in_use_updates", "RequestInputInUseUpdates", false, true},
        {"cancel_input_in_use_updates", "CancelInputInUseUpdates", false, false},
        {"request_input_state_updates", "RequestInputStateUpdates", true, true},
        {"cancel_input_state_updates", "CancelInputStateUpdates", true, false},
    };
    if (m_mailbox.Register("input_server") != VRMailboxError_None)
        return false;
    for (const Request_t& request : k_requests) {
        m_mailbox.RegisterHandler(request.pchType,
                                  std::bind_front(&CInputSubscriptions::OnRequest, this, request));
    }
    return true;
}

void CInputSubscriptions::OnRequest(const Request_t& request, const Json::Value& message) {
    const std::string sDevice = JsonGetString(message, "device_path");
    const PathHandle_t ulPath = m_services.paths.ToHandle(sDevice);
    if (ulPath == k_ulInvalidPathHandle) {
        return LogWithLevel(LogLevel_Warning,
                            "[Input] %s failed. Unable to get path handle for device %s.\n",
                            request.pchLogName, sDevice.c_str());
    }
    InputDeviceInfo_t* pDevice =
        m_devices.GetDeviceInputInfo(m_services.paths.Get<uint64_t>(k_ulRootPathContainer, ulPath));
    if (!pDevice) {
        return LogWithLevel(LogLevel_Warning,
                            "[Input] %s failed. No property container set for device %s.\n",
                            request.pchLogName, sDevice.c_str());
    }
    const std::string sMailbox =
        JsonGetString(message, request.bStates ? "returnAddress" : "mailbox");
    if (sMailbox.empty()) {
        return LogWithLevel(LogLevel_Warning, "[Input] %s failed. No mailbox specified.\n",
                            request.pchLogName);
    }

    const std::scoped_lock lock(pDevice->mutex);
    auto& subscribers = request.bStates ? pDevice->stateSubscribers : pDevice->inUseSubscribers;
    if (!request.bSubscribe) {
        subscribers.erase(sMailbox);
        return;
    }
    subscribers.insert(sMailbox);
    if (request.bStates) {
        for (const auto& [ulHandle, component] : pDevice->components)
            pDevice->MarkComponentChanged(component);
    }
}

void CInputSubscriptions::SendComponentStateUpdates() {
    const CThreadWatchdogLocation location("CVRInputServer::SendComponentStateUpdates");
    m_devices.ForEachDevice([this](InputDeviceInfo_t& device) {
        if (device.ulDevicePath == k_ulInvalidPathHandle || device.stateSubscribers.empty() ||
            device.changedComponents.empty()) {
            return;
        }
        Json::Value message;
        message["type"] = "update_component_states";
        message["device"] = m_services.paths.ToString(device.ulDevicePath);
        Json::Value& values = message["components"];
        for (const VRInputComponentHandle_t ulHandle :
             std::exchange(device.changedComponents, {})) {
            const InputComponent_t& component = device.components.at(ulHandle);
            if (component.eType == InputValueType_Boolean)
                values[component.sName] = component.bValue;
            else if (component.eType == InputValueType_Scalar)
                values[component.sName] = component.flValue;
        }
        for (const std::string& sMailbox : device.stateSubscribers)
            m_services.host.SendMailboxMessage(sMailbox, message);
    });
}

void CInputSubscriptions::SetInputActiveState(PathHandle_t ulSource, InputDeviceInfo_t& device,
                                              bool bActive) {
    if (ulSource == k_ulInvalidPathHandle ||
        std::exchange(device.activityStates[ulSource], bActive) == bActive ||
        device.inUseSubscribers.empty()) {
        return;
    }
    Json::Value message;
    message["type"] = "input_active_state";
    message["state"] = bActive;
    message["input_path"] = m_services.paths.ToString(ulSource);
    for (const std::string& sMailbox : device.inUseSubscribers)
        m_services.host.SendMailboxMessage(sMailbox, message);
}
