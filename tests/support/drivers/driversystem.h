/*
 * Provides the fixture and the fake driver objects for tests of the driver manager. A test
 * installs driver folders, sets up the provider, devices and offers, and then drives m_drivers;
 * the calls that reach the fakes are recorded in their public fields. The test owns all of these
 * objects, so a device passed to AddDevice by reference has to outlive its use by the manager.
 */
#pragma once

#include "support/logcapture.h"
#include "support/paths/pathsystem.h"
#include "tandril/driver.h"
#include "vrcommon/drivers/drivermanager.h"

#include <functional>
#include <map>

namespace support {

/// Makes a driver's folder with a link to one of the libraries in "testbin", or with no library.
void WriteDriverFolder(const std::string& sFolder, const std::string& sName,
                       const std::string& sLibrary, const std::string& sManifest = "{}");

// A device whose activation and components the test sets through its fields. Activate marks it
// active before it runs onActivate, so the hook already sees bActive as true; without a hook,
// activation succeeds.
struct TestDevice_t final : vr::ITrackedDeviceServerDriver {
    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override {
        bActive = true;
        return onActivate ? onActivate(unDevice) : vr::VRInitError_None;
    }
    void Deactivate() override { bActive = false; }
    void EnterStandby() override {}
    // A version missing from the map is added with a null pointer, so the answer is null.
    void* GetComponent(const char* pchVersion) override { return components[pchVersion]; }
    void DebugRequest(const char*, char*, uint32_t) override {}
    vr::DriverPose_t GetPose() override { return {}; }

    std::function<vr::EVRInitError(vr::TrackedDeviceIndex_t)> onActivate;
    std::map<std::string, void*> components;
    bool bActive = false;
};

// A provider that records each Init and counts each Cleanup. Its context is noted even when
// eInitResult makes Init fail, so a test can count failed attempts too.
struct TestProvider_t final : vr::IServerTrackedDeviceProvider {
    vr::EVRInitError Init(vr::IVRDriverContext* pContext) override {
        contexts.push_back(pContext);
        return eInitResult;
    }
    void Cleanup() override { ++nCleanups; }
    const char* const* GetInterfaceVersions() override { return k_rgpchVersions; }
    void RunFrame() override {}
    bool ShouldBlockStandbyMode() override { return false; }
    void EnterStandby() override {}
    void LeaveStandby() override {}

    // The list ends with a null pointer, which marks its end for the reader.
    static constexpr const char* k_rgpchVersions[] = {vr::ITrackedDeviceServerDriver_Version,
                                                      vr::IVRVirtualDisplay_Version,
                                                      vr::IVRControllerComponent_Version, nullptr};

    vr::EVRInitError eInitResult = vr::VRInitError_None;
    std::vector<vr::IVRDriverContext*> contexts; ///< One for each Init.
    int nCleanups = 0;
};

/// A runtime folder without drivers, and a driver manager for it. The factory of every driver
/// that the test installs answers from s_offers.
class DriverSystem : public PathSystem {
protected:
    DriverSystem();
    ~DriverSystem() override;

    void Install(const std::string& sName, const std::string& sManifest = "{}",
                 const std::string& sLibrary = "test_driver_relay.so");
    void WriteSettings(const std::string& sJson);

    vr::EVRInitError AddDevice(uint32_t unDriver, TestDevice_t& device,
                               vr::ETrackedDeviceClass eClass,
                               vr::TrackedDeviceIndex_t* punDevice = nullptr);

    CLogCapture m_log;
    TestProvider_t m_provider;
    // Static because the relayed factory is a plain function that has no fixture to reach through.
    static inline std::map<std::string, void*> s_offers;
    // Declared after m_provider and m_log, so it is destroyed before them and they still exist
    // while it shuts down.
    CDriverManager m_drivers;

private:
    std::optional<os::CLibrary> m_relay;
};

} // namespace support
