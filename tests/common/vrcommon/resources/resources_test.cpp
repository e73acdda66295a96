#include "support/drivers/driversystem.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/resources/firmwaremanifest.h"
#include "vrcommon/resources/localizationmanager.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcore/json.h"

namespace {

using support::WriteFile;

class Resources : public support::DriverSystem {
protected:
    Resources() {
        m_resources.SetSystemResourcePath(TempPath("system"));
        for (const char* pchDriver : {"a", "b", "c"})
            m_resources.RegisterDriver(pchDriver, TempPath(pchDriver));
        InitInterfaceContext(
            [this](std::string_view svVersion) -> vr::IVRResources* {
                return svVersion == vr::IVRResources_Version ? &m_resources : nullptr;
            },
            false);
    }

    CVRResourcesLatest m_resources;
};

TEST_F(Resources, PathsResolveFromTheirRoots) {
    WriteFile(TempPath("system/icons/x.png"), "12345");
    WriteFile(TempPath("a/resources/icons/set/y.png"), "");
    m_resources.RegisterNamedPath("a", "/elsewhere");
    m_resources.RegisterNamedPath("relative", "folder");

    const std::string rgCases[][3] = {
        {"{system}/icons/x.png", "ignored", TempPath("system/icons/x.png")},
        {"icons\\x.png", "", TempPath("system/icons/x.png")},
        {"/icons/x.png", "", TempPath("system/icons/x.png")},
        {"x.png", "icons", TempPath("system/icons/x.png")},
        {"{a}y.png", "icons", TempPath("a/resources/icons/y.png")},
        {"{a", "", TempPath("system/{a")},
        {"/opt/z.png", "icons", "/opt/z.png"},
        {"{relative}/z.png", "", "{relative}/z.png"},
    };
    for (const auto& [sPath, sDirectory, sExpected] : rgCases)
        EXPECT_EQ(m_resources.ResolveResourcePath(sPath, sDirectory), sExpected);

    EXPECT_EQ(m_resources.LoadSharedResource("icons/x.png", nullptr, 0), 5u);
    EXPECT_EQ(m_resources.LoadSharedResource("icons/../icons/x.png", nullptr, 0), 0u);
    std::vector<std::string> folders;
    m_resources.ListResourceFolders(&folders, "icons");
    EXPECT_EQ(folders, std::vector<std::string>{"{a}set"});
}

TEST_F(Resources, DriversTextsFallBackToEnglishKeyByKey) {
    WriteFile(TempPath("a/resources/localization/localization.json"),
              R"({"en_us": "{a}/en.json", "de_de": "{a}/de.json", "fr_fr": "{a}/none.json"})");
    WriteFile(TempPath("a/resources/en.json"), R"({"grip": "Grip", "menu": "Menu"})");
    WriteFile(TempPath("a/resources/de.json"), R"({"grip": "Griff"})");
    WriteFile(TempPath("b/resources/localization/localization.json"),
              R"([{"language_tag": "de_DE", "x": "ja"}, {"language_tag": "en_US", "x": "yes"}])");
    WriteFile(TempPath("c/resources/localization/localization.json"), "7");

    CLocalizationManager texts;
    texts.SetLanguage("German");
    EXPECT_TRUE(texts.LoadLocalizationIndex("a"));
    EXPECT_TRUE(texts.LoadLocalizationIndex("b"));
    EXPECT_FALSE(texts.LoadLocalizationIndex("c"));
    EXPECT_EQ(Json_ToCompactString(texts.ExportFlat()),
              R"({"{a}grip":"Griff","{a}menu":"Menu","{b}x":"ja"})");
}

TEST_F(Resources, TokensBecomeTextsOfTheLanguageLoadedLast) {
    const std::string sStem = TempPath("system/webinterface/dashboard/localization/webhelper_");
    WriteFile(sStem + "english.json", R"({"Hi": "%2$s, %1$s %1$s", "Only": "English"})");
    WriteFile(sStem + "german.json", R"({"Hi": "Hallo"})");

    CLocalizationManager texts;
    texts.SetLanguage("thai");
    ASSERT_TRUE(texts.LoadStringTable(""));
    EXPECT_EQ(texts.LocalizeTokenWithArgs("other", "#Hi", "you", "Hello", ""), "Hello, you %1$s");

    texts.SetLanguage("german");
    EXPECT_FALSE(texts.LoadStringTable("other"));
    ASSERT_TRUE(texts.LoadStringTable(""));
    EXPECT_EQ(texts.LocalizeToken("", "Hi"), "Hallo");
    EXPECT_EQ(texts.LocalizeToken("", "#Only"), "#Only");
    // Pages for a browser have no bridge, and read the same texts from the export.
    EXPECT_EQ(Json_ToCompactString(texts.ExportFlat()), R"({"{system}Hi":"Hallo"})");
}

TEST_F(Resources, FirmwareManifestsOfEnabledDriversMergeInOrder) {
    for (const std::string sName : {"a", "b", "c"}) {
        Install(sName);
        WriteFile(TempPath(sName + "/resources/firmware/manifest.vrfirmware"),
                  R"({"ids": {")" + sName + R"(": 1, "last": ")" + sName + R"("}})");
    }
    WriteSettings(R"({"driver_c": {"enable": false}})");
    ASSERT_EQ(m_drivers.Init(), vr::VRInitError_None);

    CFirmwareManifest firmware;
    EXPECT_FALSE(firmware.Load(&m_drivers, nullptr));
    EXPECT_TRUE(firmware.Load(&m_drivers, &m_resources));
    EXPECT_EQ(Json_ToCompactString(firmware.GetManifest()), R"({"ids":{"a":1,"b":1,"last":"b"}})");
}

} // namespace
