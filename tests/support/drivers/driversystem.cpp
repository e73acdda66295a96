/*
 * Builds a temporary runtime folder for a test and routes the factory of its drivers into the
 * test's own objects. The constructor copies the resource files from the real runtime and hands
 * the relay library a factory that looks versions up in s_offers. Install then adds driver folders
 * whose library is a link, by default to that same relay.
 */
#include "support/drivers/driversystem.h"

#include <filesystem>

namespace support {

void WriteDriverFolder(const std::string& sFolder, const std::string& sName,
                       const std::string& sLibrary, const std::string& sManifest) {
    WriteFile(sFolder + "/driver.vrdrivermanifest", sManifest);
    std::filesystem::create_directories(sFolder + "/bin/linux64");
    // With no library the bin folder stays empty. Otherwise a name such as "sample" gets the link
    // driver_sample.so, and a second call for the same folder throws, because the link exists.
    if (!sLibrary.empty()) {
        std::filesystem::create_symlink(BuildPath("testbin/" + sLibrary),
                                        sFolder + "/bin/linux64/driver_" + sName + ".so");
    }
}

DriverSystem::DriverSystem()
    : m_relay(os::CLibrary::Load(BuildPath("testbin/test_driver_relay.so"))) {
    SetVariable("VR_OVERRIDE", TempPath("runtime"));
    for (const std::string sFile :
         {"system.vrresources", "safe_mode_driver_whitelist.json", "settings/default.vrsettings",
          "settings/driver_defaults.vrsettings"})
        WriteFile(TempPath("runtime/resources/" + sFile),
                  ReadFile(RuntimePath("resources/" + sFile)));

    // The whole map is replaced, as it is static and would otherwise carry one test's offers into
    // the next.
    s_offers = {{vr::IServerTrackedDeviceProvider_Version, &m_provider}};
    void (*pfnSetFactory)(vr::DriverFactory_t*) = nullptr;
    m_relay.value().Bind("SetRelayedFactory", pfnSetFactory);
    // The lambda captures nothing so that it converts to a plain function pointer, which is why
    // s_offers is static. A version that is not on offer yields null.
    pfnSetFactory([](const char* pchVersion, int*) { return s_offers[pchVersion]; });
}

DriverSystem::~DriverSystem() = default;

void DriverSystem::Install(const std::string& sName, const std::string& sManifest,
                           const std::string& sLibrary) {
    WriteDriverFolder(TempPath("runtime/drivers/" + sName), sName, sLibrary, sManifest);
}

void DriverSystem::WriteSettings(const std::string& sJson) {
    WriteFile(ConfigPath(GetSettingsFileName()), sJson);
}

vr::EVRInitError DriverSystem::AddDevice(uint32_t unDriver, TestDevice_t& device,
                                         vr::ETrackedDeviceClass eClass,
                                         vr::TrackedDeviceIndex_t* punDevice) {
    return m_drivers.AddServerDevice(unDriver, &device, eClass, "serial", nullptr, punDevice);
}

} // namespace support
