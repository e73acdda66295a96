#include "vrcommon/drivers/adapters/trackeddeviceadapter.h"

#include "vrcore/strings.h"

namespace {

class CVRTrackedDevice_Latest final : public CTrackedDeviceServerDriverAdapter {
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

} // namespace

std::unique_ptr<CTrackedDeviceServerDriverAdapter>
CreateTrackedDeviceAdapter(void* pDriverObject, vr::IVRDriverContext& /*context*/,
                           const InterfaceVersionSet_t& versions) {
    const std::string sVersion =
        FindHighestInterfaceVersion("ITrackedDeviceServerDriver_", versions);
    if (StringEqualsIgnoreCase(sVersion, vr::ITrackedDeviceServerDriver_Version))
        return std::make_unique<CVRTrackedDevice_Latest>(pDriverObject);
    if (!sVersion.empty())
        LogMissingAdapter(sVersion);
    return nullptr;
}
