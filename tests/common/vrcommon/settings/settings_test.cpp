#include "generated_proto/vr_settings_messages.pb.h"
#include "support/ipc/pipeserver.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcommon/settings/settingsrequests.h"
#include "vrcore/files.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {

using support::ReadFile;
using support::WriteFile;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

class Settings : public support::PrivateSystem {
protected:
    Settings() {
        SetVariable("VR_OVERRIDE", support::RuntimePath());
        InitSharedResourceNamespaceForWatchdog();
    }

    /// As a server that starts, in place of the one before.
    CSettingsManager& Start(std::span<const SettingsDriver_t> drivers = {}) {
        EXPECT_EQ(m_settings.emplace().Init(drivers, true), vr::VRSettingsError_None);
        return *m_settings;
    }

    std::string SavedJson(const std::string& sFile) {
        Json::Value saved;
        Json_ReadFile(sFile, saved);
        return Json_ToCompactString(saved);
    }
    std::string SavedJson() { return SavedJson(m_sFile); }

    const std::string m_sFile = ConfigPath("lumetra.vrsettings");
    std::optional<CSettingsManager> m_settings;
};

TEST_F(Settings, EachLayerWinsOverThoseBelowIt) {
    WriteFile(TempPath("own/resources/settings/default.vrsettings"),
              R"({"driver_own": {"loadPriority": 5, "rate": 72, "mode": "a"}})");
    WriteFile(m_sFile, R"({"DRIVER_OWN": {"Enable": false, "rate": 90, "mode": "b"}})");
    WriteFile(ConfigPath("overwrite.vrsettings"), R"({"driver_own": {"rate": 120}})");
    const SettingsDriver_t drivers[] = {{"own", TempPath("own")}, {"xrconformance", TempPath()}};
    CSettingsManager& settings = Start(drivers);

    EXPECT_EQ(settings.GetInt32("lumetra", "loglevel"), 3);
    EXPECT_FALSE(settings.GetBool("driver_xrconformance", "enable"));
    EXPECT_EQ(settings.GetInt32("driver_own", "loadPriority"), 5);
    EXPECT_TRUE(settings.GetDefaultBool("driver_own", "enable"));
    EXPECT_FALSE(settings.GetBool("driver_own", "enable"));
    EXPECT_EQ(settings.GetInt32("driver_own", "rate"), 120);

    vr::EVRSettingsError eError;
    EXPECT_EQ(settings.GetInt32("lumetra", "distortionMeshResolutionOverride", &eError), 0);
    EXPECT_EQ(eError, vr::VRSettingsError_UnsetSettingHasNoDefault);

    settings.SetInt32("driver_own", "rate", 80);
    EXPECT_EQ(settings.GetInt32("driver_own", "rate"), 80);
    settings.RemoveSection("driver_own");
    EXPECT_EQ(settings.GetStringValue("driver_own", "mode"), "a");
    std::vector<std::string> keys;
    settings.GetKeysInSection("driver_own", &keys);
    EXPECT_THAT(keys,
                ElementsAre("blocked_by_safe_mode", "enable", "loadPriority", "mode", "rate"));
}

TEST_F(Settings, EveryValueReadsAsEveryTypeAlsoAfterARestart) {
    const struct {
        CSettingValue value;
        bool bAsBool;
        int32_t nAsInt;
        std::string_view svAsText;
    } cases[] = {
        {CSettingValue::FromBool(true), true, 1, "1"},
        {CSettingValue::FromNumber(-2.5), true, -3, "-2.500000"},
        {CSettingValue::FromNumber(1e10), true, INT32_MAX, "10000000000.000000"},
        {CSettingValue::FromNumber(0.1f), true, 0, "0.100000"},
        {CSettingValue::FromString("2.5"), true, 3, "2.5"},
        {CSettingValue::FromString("\"gr\u00fcn\"\n"), false, 0, "\"gr\u00fcn\"\n"},
    };
    for (const auto& [value, bAsBool, nAsInt, svAsText] : cases) {
        SCOPED_TRACE(svAsText);
        Start().SetValue("app", "key", value);
        CSettingsManager& settings = Start();
        EXPECT_TRUE(settings.GetValue("app", "key") == value);
        EXPECT_EQ(settings.GetBool("app", "key"), bAsBool);
        EXPECT_EQ(settings.GetInt32("app", "key"), nAsInt);
        EXPECT_EQ(settings.GetStringValue("app", "key"), svAsText);
    }
}

/// A text that holds no number, where a number or a flag is read, is a mistake of whoever wrote it:
/// it reads as the default, and is logged once. The text itself stays, and is saved as it was.
TEST_F(Settings, ATextWithoutANumberReadsAsTheDefaultWithOneLine) {
    const support::CLogCapture log;
    WriteFile(TempPath("own/resources/settings/default.vrsettings"),
              R"({"driver_own": {"rate": 72, "standby": true, "scale": 1.5}})");
    WriteFile(m_sFile, R"({"driver_own": {"rate": "abc", "standby": "no", "scale": "2x"}})");
    const SettingsDriver_t drivers[] = {{"own", TempPath("own")}};
    CSettingsManager& settings = Start(drivers);
    for (int nRead = 0; nRead < 3; ++nRead) {
        EXPECT_EQ(settings.GetInt32("driver_own", "rate"), 72);
        EXPECT_EQ(settings.GetFloat("driver_own", "rate"), 72);
        EXPECT_TRUE(settings.GetBool("driver_own", "standby"));
        EXPECT_EQ(settings.GetFloat("driver_own", "scale"), 2);
    }
    EXPECT_EQ(log.Count("driver_own/rate is \"abc\", which is no number"), 1u);
    EXPECT_EQ(log.Count("driver_own/standby is \"no\", which is no number"), 1u);
    EXPECT_FALSE(log.Contains("driver_own/scale"));
    EXPECT_EQ(settings.GetStringValue("driver_own", "rate"), "abc");

    vr::EVRSettingsError eError;
    settings.SetString("app", "count", "many");
    EXPECT_EQ(settings.GetInt32("app", "count", &eError), 0);
    EXPECT_EQ(eError, vr::VRSettingsError_UnsetSettingHasNoDefault);
}

TEST_F(Settings, TheFileKeepsWhatDiffersFromTheDefaultsAndWhatIsNoSetting) {
    WriteFile(m_sFile, R"({"jsonid": "x", "app": {"list": [1]}, "lumetra": {"loglevel": 4}})");
    WriteFile(ConfigPath("overwrite.vrsettings"), R"({"app": {"temporary": 1}})");
    CSettingsManager& settings = Start();
    settings.SetInt32("lumetra", "loglevel", 3);
    settings.SetFloat("app", "scale", 2);
    vr::EVRSettingsError eError;
    settings.SetFloat("app", "scale", INFINITY, &eError);
    EXPECT_EQ(eError, vr::VRSettingsError_WriteFailed);

    static_cast<void>(settings.RunFrame());
    EXPECT_EQ(SavedJson(), R"({"app":{"list":[1],"scale":2},"jsonid":"x"})");
}

TEST_F(Settings, ADamagedFileIsReportedAndEveryVersionOfItKept) {
    const support::CLogCapture log;
    for (const char* pchDamaged : {R"({"app": {"key": )", "[1]"}) {
        WriteFile(m_sFile, pchDamaged);
        Start();
        vr::EVRSettingsError eError;
        Start().SetBool("app", "new", true, &eError);
        ASSERT_EQ(eError, vr::VRSettingsError_None);
        EXPECT_EQ(ReadFile(m_sFile + ".backup"), pchDamaged);
        EXPECT_EQ(SavedJson(), R"({"app":{"new":true}})");
    }
    EXPECT_TRUE(log.Contains("Unable to parse " + m_sFile));
    CDirIterator older(ConfigPath(), "*.bad");
    ASSERT_TRUE(older.Next());
    EXPECT_EQ(ReadFile(ConfigPath(older.GetName())), R"({"app": {"key": )");
    EXPECT_FALSE(older.Next());
}

TEST_F(Settings, ASaveLargerThanTheLimitIsRefusedAndTheFileKept) {
    const support::CLogCapture log;
    CSettingsManager& settings = Start();
    vr::EVRSettingsError eError;
    settings.SetString("app", "small", "kept", &eError);
    ASSERT_EQ(eError, vr::VRSettingsError_None);
    EXPECT_EQ(SavedJson(), R"({"app":{"small":"kept"}})");
    static_cast<void>(settings.RunFrame());
    settings.SetString("app", "large", std::string(16 << 20, 'x').c_str(), &eError);
    EXPECT_EQ(eError, vr::VRSettingsError_WriteFailed);
    EXPECT_TRUE(log.Contains("the settings would be larger than 16 MiB"));
    EXPECT_EQ(SavedJson(), R"({"app":{"small":"kept"}})");
    EXPECT_EQ(settings.GetStringValue("app", "large"), "");
    EXPECT_THAT(settings.RunFrame(), IsEmpty());
}

/// A change is answered once it is on the disk: one that cannot be saved is refused, and leaves
/// the value, its count and the file as they were, while later changes save as before.
TEST_F(Settings, AChangeThatCannotBeSavedChangesNothing) {
    const support::CLogCapture log;
    SetVariable("VR_CONFIG_PATH", TempPath("blocked"));
    CSettingsManager& settings = Start();
    settings.SetInt32("app", "kept", 1);
    settings.SetInt32("app", "other", 2);
    static_cast<void>(settings.RunFrame());
    const uint32_t unCount = settings.GetSectionChangeCount("app");

    std::filesystem::remove_all(TempPath("blocked"));
    WriteFile(TempPath("blocked"), "no folder");
    const std::function<void(vr::EVRSettingsError*)> changes[] = {
        [&](vr::EVRSettingsError* peError) { settings.SetInt32("app", "kept", 5, peError); },
        [&](vr::EVRSettingsError* peError) { settings.SetBool("app", "new", true, peError); },
        [&](vr::EVRSettingsError* peError) { settings.RemoveKeyInSection("app", "kept", peError); },
        [&](vr::EVRSettingsError* peError) { settings.RemoveSection("app", peError); },
    };
    for (const auto& change : changes) {
        vr::EVRSettingsError eError = vr::VRSettingsError_None;
        change(&eError);
        EXPECT_EQ(eError, vr::VRSettingsError_WriteFailed);
        EXPECT_EQ(settings.GetInt32("app", "kept"), 1);
        EXPECT_EQ(settings.GetInt32("app", "other"), 2);
        EXPECT_FALSE(settings.GetBool("app", "new"));
    }
    EXPECT_THAT(settings.RunFrame(), IsEmpty());
    EXPECT_EQ(settings.GetSectionChangeCount("app"), unCount);
    EXPECT_EQ(log.Count("[Settings] Save Json Settings to"), 1u);
    // What asks for nothing new needs no save, and is no failure.
    vr::EVRSettingsError eError;
    settings.SetInt32("app", "kept", 1, &eError);
    EXPECT_EQ(eError, vr::VRSettingsError_None);

    std::filesystem::remove(TempPath("blocked"));
    settings.SetBool("app", "new", true, &eError);
    EXPECT_EQ(eError, vr::VRSettingsError_None);
    EXPECT_EQ(SavedJson(TempPath("blocked/lumetra.vrsettings")),
              R"({"app":{"kept":1,"new":true,"other":2}})");
}

CHILD_PROCESS(SaveForever) {
    CSettingsManager settings;
    settings.Init();
    settings.SetString("app", "padding", std::string(200'000, 'x').c_str());
    for (int32_t nCount = 1;; ++nCount) {
        settings.SetInt32("app", "count", nCount);
        if (nCount == 3)
            support::TellParent("saved");
    }
}

TEST_F(Settings, AKillWhileSavingLosesNothingThatWasSaved) {
    for (int nRun = 0; nRun < 5; ++nRun) {
        auto child = support::StartChild("SaveForever");
        ASSERT_TRUE(child.WaitForLine("saved"));
        child.Kill();
        EXPECT_GE(Start().GetInt32("app", "count"), 3);
    }
}

TEST_F(Settings, AFrameRaisesOneCountAndNamesTheEventsOfEachChange) {
    const struct {
        const char* pchSection;
        const char* pchKey;
        uint32_t unSectionId;
        std::vector<vr::EVREventType> events;
    } cases[] = {
        {"LUMETRA",
         "motionSmoothing",
         0,
         {vr::VREvent_LumetraSectionSettingChanged, vr::VREvent_ReprojectionSettingHasChanged}},
        {"lumetra",
         "gridColor",
         0,
         {vr::VREvent_LumetraSectionSettingChanged, vr::VREvent_BackgroundSettingHasChanged,
          vr::VREvent_EnvironmentSettingsHaveChanged}},
        {"driver_null",
         "key",
         2,
         {vr::VREvent_NullSectionSettingChanged, vr::VREvent_AnyDriverSettingsChanged}},
        {"collisionBounds", "key", 7, {vr::VREvent_ChaperoneSettingsHaveChanged}},
        {"some.app", "key", 21, {vr::VREvent_OtherSectionSettingChanged}},
    };
    CSettingsManager& settings = Start();
    CReadOnlySharedBlock<SettingsState_t> state;
    ASSERT_TRUE(state.Init());
    for (const auto& [pchSection, pchKey, unSectionId, events] : cases) {
        SCOPED_TRACE(pchSection);
        auto expectedCounts = state.Lock()->changeCounts;
        ++expectedCounts[unSectionId];
        settings.SetInt32(pchSection, pchKey, 5);
        settings.SetInt32(pchSection, pchKey, 6);
        EXPECT_THAT(settings.RunFrame(), UnorderedElementsAreArray(events));

        settings.SetInt32(pchSection, pchKey, 6);
        settings.SetInt32("lumetra", "loglevel", 3);
        EXPECT_THAT(settings.RunFrame(), IsEmpty());
        EXPECT_EQ(state.Lock()->changeCounts, expectedCounts);
    }
}

template <VRMsgType eType, class Fill = void (*)(RequestOf<eType>&)>
ResponseOf<eType> Ask(
    CIPCPipe& pipe, Fill fill = [](RequestOf<eType>&) {}) {
    RequestOf<eType> request;
    request.set_section("app");
    request.set_key("key");
    fill(request);
    return SendRequest<eType>(pipe, request, 30'000).value();
}

TEST_F(Settings, RequestsAreAnsweredOnThePipe) {
    CSettingsManager& settings = Start();
    const support::CPipeServer server("Settings", [&](CConnectionThread& connection) {
        RegisterSettingsHandlers(connection, settings);
    });
    CIPCPipe pipe;
    ASSERT_TRUE(pipe.Connect("Settings"));
    const uint32_t unCount = settings.GetSectionChangeCount("app");
    EXPECT_EQ(Ask<VRMsg_Settings_GetValueType>(pipe).section_change_count(), unCount);

    Ask<VRMsg_Settings_SetString>(pipe, [](auto& request) { request.set_value("12.5 cm"); });
    static_cast<void>(settings.RunFrame());
    for (const auto& [unSize, pchText] : {std::pair(0u, ""), {3u, "12"}, {UINT32_MAX, "12.5 cm"}}) {
        const auto setSize = [unSize = unSize](auto& request) { request.set_buffer_size(unSize); };
        EXPECT_EQ(Ask<VRMsg_Settings_GetString>(pipe, setSize).value(), pchText);
    }
    EXPECT_EQ(Ask<VRMsg_Settings_GetValueType>(pipe).value_type(), 2u);
    const auto number = Ask<VRMsg_Settings_GetNumeric>(pipe);
    EXPECT_EQ(number.value(), 12.5);
    EXPECT_EQ(number.section_change_count(), unCount + 1);

    Ask<VRMsg_Settings_RemoveKeyInSection>(pipe);
    EXPECT_EQ(Ask<VRMsg_Settings_GetBool>(pipe).error(),
              uint32_t{vr::VRSettingsError_UnsetSettingHasNoDefault});
}

} // namespace
