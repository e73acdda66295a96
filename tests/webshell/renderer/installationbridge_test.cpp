#include "systempage.h"

#include "vrcore/json.h"
#include "vrcore/pathregistry.h"

#include <gmock/gmock.h>

using namespace support;

namespace {

class InstallationPage : public SystemPage {
protected:
    void SetUp() override {
        SetVariable("LUMETRA_TEST_LAYER_OFF", "1");
        WriteLayer("implicit.d/on.json", "XR_APILAYER_TEST_on", "LUMETRA_TEST_LAYER_UNSET");
        WriteLayer("implicit.d/off.json", "XR_APILAYER_TEST_off", "LUMETRA_TEST_LAYER_OFF");
        WriteLayer("explicit.d/explicit.json", "XR_APILAYER_TEST_explicit", "");
        StartAndOpenPage();
    }

    void WriteLayer(const std::string& sFile, const std::string& sName,
                    const std::string& sDisableVariable) {
        Json::Value manifest;
        manifest["file_format_version"] = "1.0.0";
        manifest["api_layer"]["name"] = sName;
        manifest["api_layer"]["description"] = "the layer " + sName;
        manifest["api_layer"]["library_path"] = "./liblayer.so";
        if (!sDisableVariable.empty())
            manifest["api_layer"]["disable_environment"] = sDisableVariable;
        WriteFile(HomePath(".config/openxr/1/api_layers/" + sFile), Json_ToStyledString(manifest));
    }

    std::string ActiveRuntimePath() const {
        return HomePath(".config/openxr/1/active_runtime.json");
    }
};

TEST_F(InstallationPage, TheActiveOpenXRRuntimeIsReadAnewAtEachCall) {
    const struct {
        const char* pchManifest; ///< Null: no active runtime; empty: a link to our own.
        const char* pchExpected;
    } cases[] = {
        {nullptr, "[false,[0,\"\"]]"},
        {R"({"runtime": {"name": "Other XR", "library_path": "other.so"}})",
         "[false,[3,\"Other XR\"]]"},
        {R"({"runtime": {"library_path": "ours.so", "KESTRUM_runtime_is_lumetra": true}})",
         "[false,[2,\"active_runtime\"]]"},
        {"{ not json", "[false,[255,\"\"]]"},
        {"", "[true,[1,\"\"]]"},
    };
    for (const auto& [pchManifest, pchExpected] : cases) {
        std::filesystem::remove(ActiveRuntimePath());
        if (pchManifest && *pchManifest)
            WriteFile(ActiveRuntimePath(), pchManifest);
        else if (pchManifest)
            std::filesystem::create_symlink(RuntimePath("quarnxr_linux64.json"),
                                            ActiveRuntimePath());
        EXPECT_EQ(Run("return [ZAZAVO.XRRuntimeManager.IsThisRuntimeCurrent(), "
                      "ZAZAVO.XRRuntimeManager.GetCurrentRuntime()]"),
                  pchExpected)
            << (pchManifest ? pchManifest : "none");
    }
}

TEST_F(InstallationPage, ApiLayersAreListedWithWhetherTheyAreOn) {
    // The machine may have layers of its own; these are the test's.
    EXPECT_EQ(Run("const all = ZAZAVO.XRApiLayerManager.GetInstalledApiLayers(); const ours = [];"
                  "for (let i = 0; i < all.length; i += 5)"
                  "  if (all[i].startsWith('XR_APILAYER_TEST')) ours.push(all.slice(i, i + 5));"
                  "return ours"),
              R"([["XR_APILAYER_TEST_off","the layer XR_APILAYER_TEST_off",true,false,true],)"
              R"(["XR_APILAYER_TEST_on","the layer XR_APILAYER_TEST_on",true,true,true],)"
              R"(["XR_APILAYER_TEST_explicit","the layer XR_APILAYER_TEST_explicit",false,false,)"
              R"(true]])");
}

TEST_F(InstallationPage, ThePathRegistrysRuntimeFoldersAreShownAndChosen) {
    const std::string sRegistry = PathRegistry_GetFilePath();
    const std::string sKept = ReadFile(sRegistry);
    const std::string sInstalled = TempPath("runtimes/installed");
    const std::string sGone = TempPath("runtimes/gone");
    WriteFile(sInstalled + "/bin/version.txt", "1.0.0\n");
    std::filesystem::create_directories(sGone);

    EXPECT_EQ(Run("ZAZAVO.ZODovoVuristry.SetRuntimePath('" + sGone +
                  "'); return ZAZAVO.ZODovoVuristry.GetRuntimePath()"),
              "\"" + sGone + "\"");
    CPathRegistry registry;
    ASSERT_TRUE(registry.Load());
    EXPECT_EQ(registry.GetRuntimePath(), sGone);

    Json::Value document;
    ASSERT_EQ(Json_ParseString(ReadFile(sRegistry), document), JsonResult_Ok);
    document["runtime"] =
        StringsToJson(std::vector<std::string>{sGone, sInstalled + "/", sInstalled, RuntimePath()});
    WriteFile(sRegistry, Json_ToStyledString(document));
    EXPECT_EQ(Run("return ZAZAVO.ZODovoVuristry.GetInstalledRuntimes()"),
              "[\"" + sInstalled + "\",\"" + RuntimePath() + "\"]");

    if (sKept.empty())
        std::filesystem::remove(sRegistry);
    else
        WriteFile(sRegistry, sKept);
}

} // namespace
