/*
 * Takes the driver manager from manifests on disk to active devices. Drivers are installed and
 * settings written first, because Init reads them to build the ordered list; the position in that
 * list is the driver number used from then on. Loading then starts a provider of the requested
 * kind, and only after that can devices be added, each with a property container of its own. The
 * tests read the outcome from the manager, the property store and the log.
 */
#include "support/drivers/driversystem.h"
#include "tandril/legacy/driverproviders.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/registry.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace vr;

namespace {

using support::TestDevice_t;
using support::WriteFile;
using testing::ElementsAre;

// Hands out no interface and leaves the error untouched, which suffices because the providers here
// need nothing from their context.
struct EmptyContext_t final : IVRDriverContext {
    void* GetGenericInterface(const char*, EVRInitError*) override { return nullptr; }
    DriverHandle_t GetDriverHandle() override {
        return MakeContainerHandle(ContainerKind_Driver, 0);
    }
};

// Its operations do nothing; the tests only care that the object is offered and which address
// comes back.
struct VirtualDisplay_t final : IVRVirtualDisplay {
    void Present(const VirtualDisplayPresent_t*, uint32_t) override {}
    void WaitForPresent() override {}
    bool GetTimeSinceLastVsync(float*, uint64_t*) override { return false; }
};

class Drivers : public support::DriverSystem {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it, so later lines of the
    // test still run.
    void Init() { ASSERT_EQ(m_drivers.Init(&m_propertyManager), VRInitError_None); }

    // The name becomes a list position first. An unknown name is passed on as well, and LoadDriver
    // answers it with 201.
    EVRInitError Load(const char* pchName,
                      EDriverProviderKind eKind = EDriverProviderKind::Server) {
        return m_drivers.LoadDriver(m_drivers.FindDriver(pchName), eKind, &m_context);
    }

    // Loads in list order, with the server provider of each driver.
    void InitAndLoadAll() {
        Init();
        for (const std::string& sName : GetNames())
            ASSERT_EQ(Load(sName.c_str()), VRInitError_None);
    }

    // A name's position in the result is its driver number, which the tests then use as a literal.
    std::vector<std::string> GetNames() {
        std::vector<std::string> names;
        for (uint32_t unDriver = 0; unDriver < m_drivers.GetDriverCount(); ++unDriver)
            names.push_back(m_drivers.GetDriverName(unDriver));
        return names;
    }

    // The kind sits above the lower 32 bits and the index within them: device 16 has the handle
    // 0x300000010 that a test below spells out.
    static PropertyContainerHandle_t Container(TrackedDeviceIndex_t unDevice) {
        return MakeContainerHandle(ContainerKind_TrackedDevice, unDevice);
    }

    EmptyContext_t m_context;
};

TEST_F(Drivers, ManifestsReadWithDefaultsAndSkipBadPresenceEntries) {
    // The name falls back to the folder, x, and an hmd_presence that is no array to "*.*", while
    // an empty array stays empty and is written as null. Of the other_presence entries, "1a.2B" is
    // padded to "001A.002B" and "ab.*" to "00AB.*"; zero, more than four digits, a missing part or
    // a non-string drops the entry.
    const std::pair<const char*, const char*> rgCases[] = {
        {"{}", R"({"hmd_presence":["*.*"],"name":"x","other_presence":null,"resourceOnly":true})"},
        {R"({"hmd_presence": [], "resourceOnly": false, "showEnableInSettings": false})",
         R"({"hmd_presence":null,"name":"x","other_presence":null,"showEnableInSettings":false})"},
        {R"({"name": "y", "resourceOnly": false, "redirectsDisplay": true, "hmd_presence": 3,
             "other_presence": ["1a.2B", "0.1", "10000.1", "12", ".1", 1.5, "ab.*"]})",
         R"({"hmd_presence":["*.*"],"name":"y","other_presence":["001A.002B","00AB.*"],)"
         R"("redirectsDisplay":true})"},
    };
    const std::string sPath = TempPath("x/driver.vrdrivermanifest");
    // One object reads each text in turn, so a read must reset what the former one set:
    // showEnableInSettings, false in the second row, must not appear in the third.
    CDriverManifest manifest;
    for (const auto& [pchText, pchExpected] : rgCases) {
        WriteFile(sPath, pchText);
        ASSERT_TRUE(manifest.ReadManifest(sPath));
        Json::Value form;
        manifest.WriteManifest(form);
        // The folder differs from run to run, so it is checked apart and removed before the text
        // is compared.
        EXPECT_EQ(form["directory"].asString(), TempPath("x"));
        form.removeMember("directory");
        EXPECT_EQ(Json_ToCompactString(form), pchExpected);
    }
    // The backslash counts as a separator here too, and the path is relative to the manifest's
    // folder: x/../other becomes other.
    WriteFile(sPath, R"({"directory": "..\\other"})");
    ASSERT_TRUE(manifest.ReadManifest(sPath));
    EXPECT_EQ(manifest.sDirectory, TempPath("other"));
}

TEST_F(Drivers, AreFoundInThreePlacesAndOrderedForLoading) {
    Install("b");
    Install("a", R"({"hmd_presence": []})");
    Install("redirect", R"({"redirectsDisplay": true})");
    Install("broken", "{");
    // These folders hold no manifest, only a file that makes them exist, so their drivers are
    // named after the folder. The trailing slash of "outside/urgent/" must not cost that driver
    // its name.
    WriteFile(TempPath("outside/b/file"), "");
    WriteFile(TempPath("outside/urgent/file"), "");
    WriteFile(TempPath("outside/registered/file"), "");
    WriteFile(PathRegistry_GetFilePath(), R"({"external_drivers": [")" + TempPath("outside/b") +
                                              R"(", ")" + TempPath("outside/urgent/") + R"("]})");
    RegistrySetValue(
        R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Holographic\Tandril)",
        "DriverPath", TempPath("outside/registered"));
    WriteSettings(R"({"driver_urgent": {"loadPriority": 9}, "lumetra": {"forcedDriver": "B"}})");
    Init();

    // The display redirect precedes even load priority 9. The driver with the unreadable manifest
    // is left out, and b appears once although two places have it.
    EXPECT_THAT(GetNames(), ElementsAre("redirect", "urgent", "a", "b", "registered"));
    // Of the two folders named b, the one in the runtime wins.
    EXPECT_EQ(m_drivers.GetDriverInstallPath(3), TempPath("runtime/drivers/b"));
    EXPECT_EQ(m_drivers.GetForcedDriver(), "B");
    // Names are matched without regard to case: "A" finds number 2, which makes the handle
    // 0x200000002.
    EXPECT_EQ(m_drivers.GetDriverHandle("A"), 0x200000002u);
    EXPECT_FALSE(m_drivers.IsDriverAvailable(1));
    EXPECT_FALSE(m_drivers.IsDriverHmdPresent(2));
    EXPECT_TRUE(m_drivers.IsDriverHmdPresent(3));
    // The list ends at number 4, and a number beyond it answers false.
    EXPECT_FALSE(m_drivers.IsDriverHmdPresent(5));
}

TEST_F(Drivers, ATestDriverIsListedAloneAndNotForcedWhileDisabled) {
    Install("a");
    Install("b");
    SetVariable("VR_FORCE_TEST_DRIVER", "b");
    WriteSettings(R"({"driver_b": {"enable": false}})");
    Init();
    EXPECT_THAT(GetNames(), ElementsAre("b"));
    // Being disabled in the settings keeps b from being forced but not from being listed. The
    // default asked for below ignores that setting.
    EXPECT_EQ(m_drivers.GetForcedDriver(), "");
    EXPECT_TRUE(m_drivers.IsDriverEnabledByDefault(0));
}

TEST_F(Drivers, BrokenSystemResourcesFailEveryInit) {
    Install("a");
    const std::string sPath = TempPath("runtime/resources/system.vrresources");
    WriteFile(sPath, "{}");
    EXPECT_EQ(m_drivers.Init(), VRInitError_Init_InstallationCorrupt);
    // The second call must fail like the first; a failed Init may not leave the manager looking
    // initialised.
    EXPECT_EQ(m_drivers.Init(), VRInitError_Init_InstallationCorrupt);
    std::filesystem::remove(sPath);
    EXPECT_EQ(CDriverManager().Init(), VRInitError_Init_FileNotFound);
}

TEST_F(Drivers, SafeModeBlocksAllButTheWhitelistAcrossRestarts) {
    for (const char* pchName : {"a", "null", "off"})
        Install(pchName);
    WriteSettings(R"({"driver_off": {"enable": false}})");
    Init();
    {
        // The scope ends the settings manager before the next driver manager starts, which can
        // learn of the block only from what was stored.
        CSettingsManager settings;
        settings.Init(m_drivers.GetSettingsDrivers());
        m_drivers.BlockDriversForSafeMode(&settings);
    }
    CDriverManager restarted;
    restarted.Init();
    // The numbers follow the list a, null, off. The null driver is on the whitelist, and off,
    // already disabled in the settings, is not marked as blocked.
    EXPECT_TRUE(restarted.IsDriverBlockedBySafeMode(0));
    EXPECT_FALSE(restarted.IsDriverBlockedBySafeMode(1));
    EXPECT_FALSE(restarted.IsDriverBlockedBySafeMode(2));
}

TEST_F(Drivers, EachWayOfFailingToLoadHasItsErrorAndSparesTheOthers) {
    Install("absent", "{}", "");
    Install("garbage", "{}", "");
    WriteFile(TempPath("runtime/drivers/garbage/bin/linux64/driver_garbage.so"), "no library");
    Install("nofactory", "{}", "test_driver_nofactory.so");
    Install("good");
    Init();

    // A missing library and a file that is no library share 103. A library that loads but has no
    // factory gives 104.
    EXPECT_EQ(Load("absent"), 103);
    EXPECT_EQ(Load("garbage"), 103);
    EXPECT_EQ(Load("nofactory"), 104);
    EXPECT_EQ(Load("unknown"), 201);
    m_provider.eInitResult = VRInitError_Init_HmdNotFound;
    EXPECT_EQ(Load("good"), VRInitError_Init_HmdNotFound);
    // The reference is read again after further loads, so loading must not move the records.
    const DriverRecord_t& good = m_drivers.GetDriver(m_drivers.FindDriver("good"));
    EXPECT_FALSE(good.library);

    m_provider.eInitResult = VRInitError_None;
    EXPECT_EQ(Load("good"), 0);
    EXPECT_EQ(Load("good"), 0);
    // One context comes from the failed Init and one from the successful one. Loading a running
    // driver again succeeds without a third.
    EXPECT_EQ(m_provider.contexts.size(), 2u);
    EXPECT_EQ(Load("good", EDriverProviderKind::Watchdog), 105);
    EXPECT_EQ(Load("good", EDriverProviderKind::CompositorPlugin), 105);
    EXPECT_TRUE(good.library) << "The server provider still runs its code";

    m_drivers.CleanupDrivers();
    // The provider whose Init failed is not cleaned up, so the count is 1 and not 2.
    EXPECT_EQ(m_provider.nCleanups, 1);
}

TEST_F(Drivers, TheFirstProviderVersionWithoutAnErrorIsTaken) {
    // Returns a pointer for each version but sets the error to 1 for the newest, so the choice
    // must go by the error and not by the pointer. The char is no real provider; nothing may be
    // called on it.
    DriverFactory_t* pfnFactory = [](const char* pchVersion, int* pnError) -> void* {
        static char s_chProvider;
        *pnError = std::string_view(pchVersion) == IServerTrackedDeviceProvider_Version;
        return &s_chProvider;
    };
    EXPECT_STREQ(CreateServerProvider(*pfnFactory, m_context)->GetImplementedVersion(),
                 IServerTrackedDeviceProvider_002_Version);
}

TEST_F(Drivers, ACompositorPluginBringsItsVirtualDisplay) {
    struct Plugin_t final : ISceneMixerPluginProvider {
        EVRInitError Init(IVRDriverContext*) override { return VRInitError_None; }
        void Cleanup() override {}
        const char* const* GetInterfaceVersions() override {
            return k_rgpchDriverInterfaceVersions;
        }
        void* GetComponent(const char* pchVersion) override {
            return FindOfferedInterface(pchVersion, {{IVRVirtualDisplay_Version, &display}});
        }
        VirtualDisplay_t display;
    } plugin;
    s_offers[ISceneMixerPluginProvider_Version] = &plugin;
    Install("a");
    Install("b");
    Init();
    // Only b is loaded as a plugin, so number 0 has no virtual display and number 1 gives the very
    // object the plugin offers.
    ASSERT_EQ(Load("b", EDriverProviderKind::CompositorPlugin), 0);
    EXPECT_EQ(m_drivers.FindVirtualDisplayComponentForDriver(0), nullptr);
    EXPECT_EQ(m_drivers.FindVirtualDisplayComponentForDriver(1), &plugin.display);
}

TEST_F(Drivers, DevicesTakeTheFirstFreeIndexOfTheirRange) {
    Install("lower");
    Install("upper", R"({"prefersUpperDeviceIndices": true})");
    InitAndLoadAll();
    std::array<TestDevice_t, 52> devices;
    TrackedDeviceIndex_t unDevice = 0;

    // The upper range runs from 16 to 63, so 48 devices fill it and the next gets 120, even though
    // lower indices are free.
    for (uint32_t unAdded = 0; unAdded < 48; ++unAdded) {
        ASSERT_EQ(AddDevice(1, devices[unAdded], TrackedDeviceClass_Controller, &unDevice), 0);
        ASSERT_EQ(unDevice, 16 + unAdded);
    }
    EXPECT_EQ(AddDevice(1, devices[48], TrackedDeviceClass_Controller), 120);
    // Index 0 has no owner yet, but driver 1, so far the only one with devices, already counts as
    // the headset's driver. That changes once driver 0 adds a headset.
    EXPECT_EQ(m_drivers.GetHmdDriverIndex(), 1);
    EXPECT_EQ(m_drivers.GetDeviceOwner(0), k_nDriverNone);

    // A failed activation must give back index 1 and erase its properties; the next device then
    // gets 1 again.
    devices[49].onActivate = [](auto) { return VRInitError_Driver_Failed; };
    EXPECT_EQ(AddDevice(0, devices[49], TrackedDeviceClass_Controller), VRInitError_Driver_Failed);
    EXPECT_FALSE(m_properties.Has(Container(1), Prop_SerialNumber_String));
    EXPECT_EQ(AddDevice(0, devices[50], TrackedDeviceClass_Controller, &unDevice), 0);
    EXPECT_EQ(unDevice, 1u);

    EXPECT_EQ(AddDevice(0, devices[51], TrackedDeviceClass_HMD), 0);
    // Index 0 is the only one for a headset, so a second headset is refused although the lower
    // range has room.
    EXPECT_EQ(AddDevice(0, devices[48], TrackedDeviceClass_HMD), 120);
    EXPECT_EQ(m_drivers.GetHmdDriverIndex(), 0);
    EXPECT_EQ(m_properties.GetString(0x300000010, Prop_TrackingSystemName_String), "upper");

    m_drivers.ResetDevices();
    EXPECT_FALSE(devices[0].bActive || devices[51].bActive || m_drivers.HasHmdDevice());
}

TEST_F(Drivers, ADisplayRedirectOverridesTheHeadsetWhicheverComesFirst) {
    Install("a");
    for (const bool bRedirectFirst : {false, true}) {
        InitAndLoadAll();
        TestDevice_t headset, redirect;
        VirtualDisplay_t display;
        redirect.components[IVRVirtualDisplay_Version] = &display;
        // Index 0 stays reserved for the headset, so the redirect gets index 1 in either order.
        if (bRedirectFirst)
            AddDevice(0, redirect, TrackedDeviceClass_DisplayRedirect);
        AddDevice(0, headset, TrackedDeviceClass_HMD);
        if (!bRedirectFirst)
            AddDevice(0, redirect, TrackedDeviceClass_DisplayRedirect);

        // The headset's own 90 is hidden by the redirect's 60 when its container is read. The
        // adapter likewise comes from the redirect: 6, not 5.
        m_properties.Set(Container(0), Prop_DisplayFrequency_Float, 90.0f);
        m_properties.Set(k_ulDisplayRedirectContainer, Prop_DisplayFrequency_Float, 60.0f);
        EXPECT_EQ(m_properties.Get<float>(Container(0), Prop_DisplayFrequency_Float), 60.0f);
        EXPECT_TRUE(m_properties.Get<bool>(Container(1), Prop_HasVirtualDisplayComponent_Bool));

        m_properties.Set<uint64_t>(Container(0), Prop_GraphicsAdapterLuid_Uint64, 5);
        m_properties.Set<uint64_t>(Container(1), Prop_GraphicsAdapterLuid_Uint64, 6);
        uint64_t ulLuid = 0;
        EXPECT_TRUE(m_drivers.GetGraphicsAdapterLuid(&ulLuid, nullptr));
        EXPECT_EQ(ulLuid, 6u);

        m_drivers.CleanupDrivers();
        // The property store outlives the pass. With the override left in place, the second pass
        // could succeed without setting it.
        m_properties.Erase(Container(0), Prop_OverrideContainer_Uint64);
    }
}

TEST_F(Drivers, UnsetIconsComeFromTheBestEntry) {
    // For Wand, the resource file's "wand" replaces the manifest's "replaced", while the off icon,
    // given only here, survives and refers to the ready icon. Copy leads to Wand, and Loop leads
    // to itself, which has to end with a log line instead of running forever.
    Install("Mixed", R"({"statusicons": {
        "Wand": {"Prop_NamedIconPathDeviceReady_String": "replaced",
                 "Prop_NamedIconPathDeviceOff_String": "Prop_NamedIconPathDeviceReady_String"},
        "Copy": {"Alias": "Wand"}, "Loop": {"Alias": "Loop"},
        "LeftController": {"Prop_NamedIconPathDeviceOff_String": "left"}}})");
    WriteFile(TempPath("runtime/drivers/Mixed/resources/driver.vrresources"),
              R"({"statusicons": {"Wand": {"Prop_NamedIconPathDeviceReady_String": "wand"}}})");
    InitAndLoadAll();
    EXPECT_TRUE(m_log.Contains("Likely circular resource definition"));

    struct {
        const char* pchModel;
        int32_t nRole;
        const char* pchOwnIcon;
        const char* pchExpected;
        TestDevice_t device;
    } rgCases[] = {
        {"Copy", TrackedControllerRole_LeftHand, nullptr, "wand"},
        {"Wand", TrackedControllerRole_LeftHand, "own", "own"},
        {"Other", TrackedControllerRole_LeftHand, nullptr, "left"},
        {"Other", TrackedControllerRole_RightHand, nullptr, "{system}/icons/device_off.svg"},
    };
    // Taken by reference because the device lives in the row and stays registered after its pass;
    // a copy would be gone by then.
    for (auto& row : rgCases) {
        // The device sets its model, role and icon only while being activated, so the defaults
        // must be filled in after that.
        row.device.onActivate = [&](TrackedDeviceIndex_t unDevice) {
            m_properties.SetString(Container(unDevice), Prop_ModelNumber_String, row.pchModel);
            m_properties.Set(Container(unDevice), Prop_ControllerRoleHint_Int32, row.nRole);
            m_properties.SetString(Container(unDevice), Prop_NamedIconPathDeviceOff_String,
                                   row.pchOwnIcon);
            return VRInitError_None;
        };
        TrackedDeviceIndex_t unDevice = 0;
        ASSERT_EQ(AddDevice(0, row.device, TrackedDeviceClass_Controller, &unDevice), 0);
        EXPECT_EQ(m_properties.GetString(Container(unDevice), Prop_NamedIconPathDeviceOff_String),
                  row.pchExpected);
    }
}

} // namespace
