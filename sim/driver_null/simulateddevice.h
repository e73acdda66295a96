#pragma once

#include "driver_null/debugcommands.h"
#include "driver_null/inputcomponents.h"
#include "driver_null/statusiconpaths.h"
#include "tandril/driver.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

/// What tells one simulated device from another.
struct DeviceModel_t {
    vr::ETrackedDeviceClass eClass;
    const char* pchSerial;
    const char* pchModelNumber;
    const char* pchRenderModel;
    const char* pchControllerType; ///< Also names its input profile.
    vr::HmdVector3d_t vRestPosition;
    std::span<const ComponentSpec_t> components;
    bool bHaptics = false;
};

/// A device that stays where it is put and holds its buttons as they were set. For any thread.
class CSimulatedDevice : public vr::ITrackedDeviceServerDriver {
public:
    CSimulatedDevice(const vr::DriverServices_t& services, const DeviceModel_t& model);
    virtual ~CSimulatedDevice() = default;

    /// Offers the device to the server.
    bool Announce();

    /// Reports the current sample, as tracking hardware does all the time.
    void Sample();
    void ProcessEvent(const vr::VREvent_t& event);

    void Place(const vr::HmdVector3d_t& vPosition, const vr::HmdQuaternion_t& qRotation);
    void SetConnected(bool bConnected);
    /// False for a component that the device lacks.
    bool SetInput(const std::string& sPath, float flValue);
    void Reset();

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override;
    void Deactivate() override;
    void EnterStandby() override {}
    void* GetComponent(const char*) override { return nullptr; }
    void DebugRequest(const char* pchRequest, char* pchResponse, uint32_t unResponseSize) override;
    vr::DriverPose_t GetPose() override;

protected:
    // These run under the device's lock, and all but the last only while it is active.
    virtual void OnActivate() {}
    virtual void OnSample() {}
    virtual void OnInputsReported() {}
    virtual void OnReset() {}

    template <typename Value>
    void SetProperty(vr::ETrackedDeviceProperty eProperty, const Value& value) const {
        if constexpr (std::is_convertible_v<Value, std::string>)
            m_services.properties.SetString(m_ulContainer, eProperty, value);
        else
            m_services.properties.Set(m_ulContainer, eProperty, value);
    }

    /// Names the device's status icons, of the kind that GetStatusIconPaths takes.
    void SetStatusIcons(std::string_view svKind) const {
        for (const auto& [eProperty, sPath] : GetStatusIconPaths(svKind))
            SetProperty(eProperty, sPath);
    }

    const vr::DriverServices_t& m_services;
    CDebugCommands m_commands; ///< Filled by the constructors. Its handlers run without the lock.
    std::mutex m_mutex;
    CInputComponents m_inputs;
    std::atomic<vr::PropertyContainerHandle_t> m_ulContainer = vr::k_ulInvalidPropertyContainer;

    // Under the lock.
    bool IsActive() const { return m_unDevice != vr::k_unTrackedDeviceIndexInvalid; }
    vr::TrackedDeviceIndex_t GetIndex() const { return m_unDevice; }

private:
    void WriteCommonProperties() const;
    vr::DriverPose_t GetRestPose() const;
    void ChangePose(const std::function<void(vr::DriverPose_t&)>& change);
    void ReportInputs(bool bAll = false);

    void AddPoseCommands();
    std::string OnInputRequest(CArguments& arguments);
    std::string OnHapticsRequest(CArguments& arguments);

    const DeviceModel_t m_model;
    vr::TrackedDeviceIndex_t m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
    vr::DriverPose_t m_pose;
    vr::VRInputComponentHandle_t m_ulHaptic = 0;
    std::deque<vr::HapticEventData_t> m_vibrations; ///< The newest that nobody has read yet.
};
