#include "vrcommon/drivers/adapters/trackeddeviceadapter.h"

#include "tandril/driver.h"
#include "vrcommon/drivers/adapters/legacyproperties.h"
#include "vrcore/strings.h"

namespace {

class CVRTrackedDevice_Latest : public CTrackedDeviceServerDriverAdapter {
public:
    explicit CVRTrackedDevice_Latest(void* pDriverObject)
        : m_device(*static_cast<vr::ITrackedDeviceServerDriver*>(pDriverObject)) {}

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override {
        return m_device.Activate(unDevice);
    }
    void Deactivate() override { m_device.Deactivate(); }
    void EnterStandby() override { m_device.EnterStandby(); }
    void* GetComponent(const char* pchVersion) override {
        return m_device.GetComponent(pchVersion);
    }
    void DebugRequest(const char* pchRequest, char* pchResponse, uint32_t unResponseSize) override {
        m_device.DebugRequest(pchRequest, pchResponse, unResponseSize);
    }
    vr::DriverPose_t GetPose() override { return m_device.GetPose(); }

    void* GetDriverObject() override { return &m_device; }
    bool GetLegacySerialAndClass(std::string*, vr::ETrackedDeviceClass*) override { return false; }

private:
    vr::ITrackedDeviceServerDriver& m_device;
};

/// The latest device, followed by getters for its properties.
class CVRTrackedDevice_004 final : public CVRTrackedDevice_Latest {
public:
    CVRTrackedDevice_004(void* pDriverObject, vr::IVRDriverContext& context)
        : CVRTrackedDevice_Latest(pDriverObject),
          m_getters(*static_cast<vr::ITrackedDeviceServerDriver_004*>(pDriverObject)),
          m_context(context) {}

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override {
        if (const vr::EVRInitError eError = CVRTrackedDevice_Latest::Activate(unDevice))
            return eError;
        auto* pProperties =
            vr::GetDriverInterface<vr::IVRProperties>(m_context, vr::IVRProperties_Version);
        CopyLegacyProperties(m_getters, vr::CPropertyAccessor(pProperties), unDevice);
        return vr::VRInitError_None;
    }

    bool GetLegacySerialAndClass(std::string* psSerial, vr::ETrackedDeviceClass* peClass) override {
        vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
        if (psSerial)
            *psSerial = ReadLegacyString(m_getters, vr::Prop_SerialNumber_String, &eError);
        if (peClass && eError == vr::TrackedProp_Success)
            *peClass = vr::ETrackedDeviceClass(
                m_getters.GetInt32Property(vr::Prop_DeviceClass_Int32, &eError));
        return eError == vr::TrackedProp_Success;
    }

private:
    vr::ITrackedDeviceServerDriver_004& m_getters;
    vr::IVRDriverContext& m_context;
};

} // namespace

std::unique_ptr<CTrackedDeviceServerDriverAdapter>
CreateTrackedDeviceAdapter(void* pDriverObject, vr::IVRDriverContext& context,
                           const InterfaceVersionSet_t& versions) {
    const std::string sVersion =
        FindHighestInterfaceVersion("ITrackedDeviceServerDriver_", versions);
    if (StringEqualsIgnoreCase(sVersion, vr::ITrackedDeviceServerDriver_Version))
        return std::make_unique<CVRTrackedDevice_Latest>(pDriverObject);
    if (StringEqualsIgnoreCase(sVersion, vr::ITrackedDeviceServerDriver_004_Version))
        return std::make_unique<CVRTrackedDevice_004>(pDriverObject, context);
    if (!sVersion.empty())
        LogMissingAdapter(sVersion);
    return nullptr;
}
