/*
 * Plays the server to a driver and lets the test read back what the driver did. One object
 * implements the host, input, property and log interfaces, and its constructor enters it in the
 * services that the test hands to the driver. The driver's calls store their arguments; the test
 * then looks them up by container, the number derived from a device's index. Components,
 * properties and log lines share one mutex and are read as copies, while added devices and poses
 * are public and unlocked.
 */
#pragma once

// The server as the game-controller driver sees it, in the test's process: it keeps the devices
// added, the poses sent, the properties written and the components made and updated.

#include "support/driverfakes/discardingproperties.h"
#include "support/driverfakes/quietdriverhost.h"
#include "support/driverfakes/refusingdriverinput.h"

#include "tandril/driver.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The services hold plain pointers to this object, so it must outlive whatever was given them. The
// mutex member also rules out copying and moving, which would leave those pointers aimed at the
// old object.
class CGamepadHost final : public CQuietDriverHost,
                           public CRefusingDriverInput,
                           public CDiscardingProperties,
                           public vr::IVRDriverLog {
public:
    // Container and name together identify a component to the readers; the driver itself uses the
    // handle that Create() gave it.
    struct Component_t {
        vr::PropertyContainerHandle_t ulContainer;
        std::string sName;
        std::vector<float> values; ///< Every update, a boolean as 0 or 1.
    };

    CGamepadHost()
        : CRefusingDriverInput(vr::VRInputError_InvalidParam, vr::VRInputError_InvalidParam) {
        services.pHost = this;
        services.pInput = this;
        services.pProperties = this;
        services.pLog = this;
        services.properties = vr::CPropertyAccessor(this);
    }

    /// The container of a device index.
    static vr::PropertyContainerHandle_t Container(vr::TrackedDeviceIndex_t unDevice) {
        // Index 1 gives container 101, so a small device index passed where a container belongs
        // finds nothing instead of another device's data.
        return 100 + unDevice;
    }
    // The names come in the order of creation, so a test can compare the whole list.
    std::vector<std::string> ComponentNames(vr::PropertyContainerHandle_t ulContainer) const {
        const std::scoped_lock lock(m_mutex);
        std::vector<std::string> names;
        for (const Component_t& component : m_components) {
            if (component.ulContainer == ulContainer)
                names.push_back(component.sName);
        }
        return names;
    }
    // Gives the values since creation, oldest first. An empty result means either that there is no
    // such component or that it was never updated.
    std::vector<float> Values(vr::PropertyContainerHandle_t ulContainer,
                              const std::string& sName) const {
        const std::scoped_lock lock(m_mutex);
        for (const Component_t& component : m_components) {
            if (component.ulContainer == ulContainer && component.sName == sName)
                return component.values;
        }
        return {};
    }
    // Finds the handle Create() gave out, which is the component's position plus one: the first in
    // the list has handle 1.
    vr::VRInputComponentHandle_t Handle(vr::PropertyContainerHandle_t ulContainer,
                                        const std::string& sName) const {
        const std::scoped_lock lock(m_mutex);
        for (size_t unComponent = 0; unComponent < m_components.size(); ++unComponent) {
            const Component_t& component = m_components[unComponent];
            if (component.ulContainer == ulContainer && component.sName == sName)
                return unComponent + 1;
        }
        return vr::k_ulInvalidInputComponentHandle;
    }
    std::string StringProperty(vr::PropertyContainerHandle_t ulContainer,
                               vr::ETrackedDeviceProperty eProperty) const {
        const std::scoped_lock lock(m_mutex);
        // A property that was never written makes at() throw std::out_of_range, which fails the
        // test that asked.
        const std::string& sBytes = m_properties.at(ulContainer).at(eProperty);
        // The stored bytes are as long as the buffer written, which may count a terminating zero;
        // going through c_str() ends the text at the first one.
        return std::string(sBytes.c_str());
    }
    template <class Value>
    Value Property(vr::PropertyContainerHandle_t ulContainer,
                   vr::ETrackedDeviceProperty eProperty) const {
        const std::scoped_lock lock(m_mutex);
        Value value{};
        // The bytes are copied as they were written, with no check of type or size, so Value must
        // be trivially copyable and the type the driver wrote.
        std::memcpy(&value, m_properties.at(ulContainer).at(eProperty).data(), sizeof(value));
        return value;
    }
    std::vector<std::string> Lines() const {
        const std::scoped_lock lock(m_mutex);
        return m_lines;
    }

    // ITrackHubDriverHost
    bool TrackedDeviceAdded(const char* pchSerial, vr::ETrackedDeviceClass eClass,
                            vr::ITrackedDeviceServerDriver* pDevice) override {
        // The device is recorded before the answer is given, so a refused one appears in the list
        // too, and a test can wait for the refusal.
        added.push_back({pchSerial, eClass, pDevice});
        return bAccept;
    }
    void TrackedDevicePoseUpdated(vr::TrackedDeviceIndex_t unDevice, const vr::DriverPose_t& pose,
                                  uint32_t) override {
        // The entry is made by the first pose. Reading with [] makes an empty one as well, so a
        // test that checks whether the whole map is empty must not index it first.
        poses[unDevice].push_back(pose);
    }

    // IVRDriverInput
    vr::EVRInputError CreateBooleanComponent(vr::PropertyContainerHandle_t ulContainer,
                                             const char* pchName,
                                             vr::VRInputComponentHandle_t* pulHandle) override {
        return Create(ulContainer, pchName, pulHandle);
    }
    vr::EVRInputError UpdateBooleanComponent(vr::VRInputComponentHandle_t ulHandle, bool bValue,
                                             double) override {
        return Update(ulHandle, bValue ? 1.0f : 0.0f);
    }
    vr::EVRInputError CreateScalarComponent(vr::PropertyContainerHandle_t ulContainer,
                                            const char* pchName,
                                            vr::VRInputComponentHandle_t* pulHandle,
                                            vr::EVRScalarType eType,
                                            vr::EVRScalarUnits eUnits) override {
        // Only absolute, two-sided scalars are taken. For any other kind no component is made and
        // the handle is left unset.
        if (eType != vr::VRScalarType_Absolute || eUnits != vr::VRScalarUnits_NormalizedTwoSided)
            return vr::VRInputError_InvalidParam;
        return Create(ulContainer, pchName, pulHandle);
    }
    vr::EVRInputError UpdateScalarComponent(vr::VRInputComponentHandle_t ulHandle, float flValue,
                                            double) override {
        return Update(ulHandle, flValue);
    }
    vr::EVRInputError CreateHapticComponent(vr::PropertyContainerHandle_t ulContainer,
                                            const char* pchName,
                                            vr::VRInputComponentHandle_t* pulHandle) override {
        // Haptic outputs share the list and the numbering of the inputs, so they appear among the
        // component names and can be looked up with Handle().
        return Create(ulContainer, pchName, pulHandle);
    }

    // IVRProperties
    vr::ETrackedPropertyError WritePropertyBatch(vr::PropertyContainerHandle_t ulContainer,
                                                 vr::PropertyWrite_t* pBatch,
                                                 uint32_t unCount) override {
        const std::scoped_lock lock(m_mutex);
        for (vr::PropertyWrite_t& write : std::span(pBatch, unCount)) {
            // Keeps the raw bytes, whatever their type; a later write of the same property
            // replaces the earlier one.
            m_properties[ulContainer][write.eProperty].assign(
                static_cast<const char*>(write.pBuffer), write.unBufferSize);
            // The result is reported for each entry as well as for the batch, since a caller may
            // look at either.
            write.eError = vr::TrackedProp_Success;
        }
        return vr::TrackedProp_Success;
    }
    vr::PropertyContainerHandle_t
    DeviceIndexToPropertyContainer(vr::TrackedDeviceIndex_t unDevice) override {
        return Container(unDevice);
    }

    // IVRDriverLog
    void Log(const char* pchText) override {
        const std::scoped_lock lock(m_mutex);
        m_lines.emplace_back(pchText);
    }

    struct Added_t {
        std::string sSerial;
        vr::ETrackedDeviceClass eClass;
        vr::ITrackedDeviceServerDriver* pDevice;
    };
    /// Only the controller thread adds and sends poses, which the test is here.
    std::vector<Added_t> added;
    std::map<vr::TrackedDeviceIndex_t, std::vector<vr::DriverPose_t>> poses;
    // Cleared before a pad arrives, it makes the server refuse the device.
    bool bAccept = true;
    vr::DriverServices_t services;

private:
    // Names are not checked for duplicates: a second component of the same name gets a handle of
    // its own, but Values() and Handle() find only the first.
    vr::EVRInputError Create(vr::PropertyContainerHandle_t ulContainer, const char* pchName,
                             vr::VRInputComponentHandle_t* pulHandle) {
        const std::scoped_lock lock(m_mutex);
        m_components.push_back({ulContainer, pchName, {}});
        *pulHandle = m_components.size();
        return vr::VRInputError_None;
    }
    vr::EVRInputError Update(vr::VRInputComponentHandle_t ulHandle, float flValue) {
        const std::scoped_lock lock(m_mutex);
        // With two components, handles 1 and 2 are valid, while 0 and 3 are refused and nothing is
        // stored.
        if (ulHandle == 0 || ulHandle > m_components.size())
            return vr::VRInputError_InvalidHandle;
        m_components[ulHandle - 1].values.push_back(flValue);
        return vr::VRInputError_None;
    }

    // Mutable so that the const readers can lock it. It is not recursive: a method that holds it
    // must not call another that locks.
    mutable std::mutex m_mutex;
    std::vector<Component_t> m_components; ///< By handle - 1.
    // Raw bytes by container, then by property.
    std::map<vr::PropertyContainerHandle_t, std::map<vr::ETrackedDeviceProperty, std::string>>
        m_properties;
    std::vector<std::string> m_lines;
};
