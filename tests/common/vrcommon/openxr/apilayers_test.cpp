/*
 * Checks how OpenXR API layers are found from manifest files and reported as enabled or disabled.
 * The fixture points the search folders into a temporary tree, AddManifest and Manifest fill it,
 * and the listing functions read it back. Seen reduces the result to the fields that the tests
 * compare. Problems with single manifests show up in the captured log, while the layers that can
 * be read are still returned.
 */
#include "vrcommon/openxr/apilayers.h"

#include "support/logcapture.h"
#include "support/privatefolders.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <gtest/gtest.h>

namespace {

/// The loader's folders for the machine and the user, in the test's own XDG folders.
class ApiLayerFolders : public testing::Test {
protected:
    ApiLayerFolders() {
        m_folders.SetVariable("XDG_CONFIG_HOME", m_folders.TempPath("user_config"));
        m_folders.SetVariable("XDG_DATA_HOME", m_folders.TempPath("user_data"));
        m_folders.SetVariable("XDG_CONFIG_DIRS", m_folders.TempPath("machine_config"));
        m_folders.SetVariable("XDG_DATA_DIRS", m_folders.TempPath("machine_data"));
        // Stands in for the root of the file system, so that "root/etc" below plays the part of
        // /etc.
        m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_folders.TempPath("root"));
        // Unset, so that a value inherited from the caller's environment cannot turn the test
        // layer off.
        m_folders.SetVariable("LUMETRA_TEST_LAYER_OFF", std::nullopt);
    }

    /// Writes a manifest into a base folder's implicit.d or explicit.d; returns its path.
    std::string AddManifest(std::string_view svBase, bool bImplicit, std::string_view svFile,
                            const std::string& sText) {
        const std::string sFolder = JoinPath3(m_folders.TempPath(svBase), "openxr/1/api_layers",
                                              bImplicit ? "implicit.d" : "explicit.d");
        EXPECT_TRUE(CreateDirectoryRecursive(sFolder));
        const std::string sPath = JoinPath(sFolder, svFile);
        EXPECT_TRUE(WriteStringToFile(sPath, sText));
        return sPath;
    }

    // An empty svDisable leaves the "disable_environment" member out altogether; an empty
    // svDescription is still written, as an empty string.
    static std::string Manifest(std::string_view svName, std::string_view svDescription,
                                std::string_view svDisable = "") {
        Json::Value manifest;
        manifest["file_format_version"] = "1.0.0";
        Json::Value& layer = manifest["api_layer"];
        layer["name"] = std::string(svName);
        layer["description"] = std::string(svDescription);
        layer["library_path"] = "liblayer.so";
        if (!svDisable.empty())
            layer["disable_environment"] = std::string(svDisable);
        return Json_ToStyledString(manifest);
    }

    support::CPrivateFolders m_folders;
};

// The part of a layer that the tests compare; the defaulted equality lets whole lists be matched
// in one check.
struct Seen_t {
    std::string sName;
    bool bImplicit;
    bool bEnabled;
    bool operator==(const Seen_t&) const = default;
};

std::vector<Seen_t> Seen(const std::vector<ApiLayer_t>& layers) {
    std::vector<Seen_t> seen;
    for (const ApiLayer_t& layer : layers) {
        // Checked here because Seen_t does not carry the flag, so a layer that is not listed still
        // fails the test.
        EXPECT_TRUE(layer.bListed);
        seen.push_back({layer.sName, layer.bImplicit, layer.bEnabled});
    }
    return seen;
}

// GoogleTest finds this function through the namespace of Seen_t and prints readable layers when a
// comparison fails.
void PrintTo(const Seen_t& seen, std::ostream* pStream) {
    *pStream << seen.sName << (seen.bImplicit ? " implicit" : " explicit")
             << (seen.bEnabled ? " enabled" : " disabled");
}

TEST_F(ApiLayerFolders, ListMachineThenUserLayersImplicitFirstWithWhetherEachIsOn) {
    // The same manifest goes into a machine folder and a user folder, and both copies are
    // expected: layers are not merged by name.
    const std::string sShared = Manifest("XR_APILAYER_test_shared", "Both scopes");
    AddManifest("machine_data", true, "b_shared.json", sShared);
    AddManifest("user_config", true, "shared.json", sShared);
    AddManifest("machine_config", true, "a_envoff.json",
                Manifest("XR_APILAYER_test_envoff", "Off by variable", "LUMETRA_TEST_LAYER_OFF"));
    AddManifest("root/etc", true, "etc.json", Manifest("XR_APILAYER_test_etc", "In /etc"));
    const std::string sSwitched =
        AddManifest("user_data", true, "switched.json",
                    Manifest("XR_APILAYER_test_switched", "Off in our file"));
    AddManifest("machine_data", false, "explicit.json",
                Manifest("XR_APILAYER_test_explicit", "Asked for"));
    // The content is a valid manifest, so its absence from the result comes from the file name,
    // which does not end in .json.
    AddManifest("user_config", false, "not_json.txt",
                Manifest("XR_APILAYER_ignored", "Not a manifest name"));
    // The switch goes by the manifest's path, not by the layer's name.
    ASSERT_TRUE(SetApiLayerSwitchedOff(sSwitched, true));

    // The machine's config folder, /etc and data folder come first, then the user's config and
    // data folders. The explicit layer is last and counts as disabled, though nothing has switched
    // it off.
    const std::vector<Seen_t> expected = {
        {"XR_APILAYER_test_envoff", true, true},    {"XR_APILAYER_test_etc", true, true},
        {"XR_APILAYER_test_shared", true, true},    {"XR_APILAYER_test_shared", true, true},
        {"XR_APILAYER_test_switched", true, false}, {"XR_APILAYER_test_explicit", false, false},
    };
    EXPECT_EQ(Seen(ListAllApiLayers()), expected);

    // Setting the variable disables the first layer, and clearing the switch enables the fifth;
    // the order must stay the same.
    m_folders.SetVariable("LUMETRA_TEST_LAYER_OFF", "1");
    ASSERT_TRUE(SetApiLayerSwitchedOff(sSwitched, false));
    std::vector<Seen_t> switched = expected;
    switched[0].bEnabled = false;
    switched[4].bEnabled = true;
    EXPECT_EQ(Seen(ListAllApiLayers()), switched);
}

TEST_F(ApiLayerFolders, ABrokenManifestDropsOnlyItsLayerWithALogLine) {
    AddManifest("user_config", true, "a_good.json", Manifest("XR_APILAYER_good", "Fine"));
    const struct {
        const char* pchFile;
        std::string sText;
        std::string sLog;
    } cases[] = {
        {"b_no_layer.json", R"({"file_format_version": "1.0.0"})", "Missing api_layer member."},
        {"c_no_name.json", R"({"api_layer": {"description": "x"}})", "Missing name member."},
        {"d_empty_description.json", Manifest("XR_APILAYER_empty", ""),
         "contains an empty description"},
        {"e_not_json.json", "{ not json", "Unable to enumerate"},
    };
    for (const auto& c : cases)
        AddManifest("user_config", true, c.pchFile, c.sText);
    // Without "disable_environment" the layer stays, with a complaint.
    AddManifest("user_config", true, "f_no_disable.json",
                Manifest("XR_APILAYER_plain", "No variable"));

    // Capturing starts after the manifests are written, so the messages come from the listing.
    support::CLogCapture log;
    std::vector<ApiLayer_t> layers;
    // The flags ask for implicit layers and for the user's folders. The call succeeds despite four
    // broken manifests, because others remain.
    EXPECT_TRUE(ListApiLayers(layers, true, false));
    EXPECT_EQ(Seen(layers), (std::vector<Seen_t>{{"XR_APILAYER_good", true, true},
                                                 {"XR_APILAYER_plain", true, true}}));
    for (const auto& c : cases)
        EXPECT_TRUE(log.Contains(c.sLog)) << c.pchFile;
    EXPECT_TRUE(log.Contains("f_no_disable.json is not a valid api layer json. Missing "
                             "disable_environment member."));
    EXPECT_EQ(layers[0].sDescription, "Fine");
}

TEST_F(ApiLayerFolders, AScopeWithoutFoldersOrManifestsHasNoLayers) {
    support::CLogCapture log;
    std::vector<ApiLayer_t> layers;
    EXPECT_FALSE(ListApiLayers(layers, true, false));
    // A missing folder and an empty one both return false but log different messages, so the
    // second half of the test creates an empty explicit.d.
    EXPECT_TRUE(log.Contains("Unable to open registry key for read"));
    ASSERT_TRUE(CreateDirectoryRecursive(
        JoinPath(m_folders.TempPath("user_config"), "openxr/1/api_layers/explicit.d")));
    EXPECT_FALSE(ListApiLayers(layers, false, false));
    EXPECT_TRUE(log.Contains("Unable to query registry key info"));
    EXPECT_TRUE(layers.empty());
}

} // namespace
