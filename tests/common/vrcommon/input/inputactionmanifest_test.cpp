/*
 * Loads action manifests from JSON text and checks what can then be asked of m_manifest: actions,
 * sets, options, localized names and default bindings. Load passes the language and a base folder
 * under the temporary path, from which language files and relative binding paths are resolved. A
 * failed load puts its reason into m_sError and leaves the manifest as it was. The tests at the
 * end call the free functions that build binding keys and user file paths.
 */
#include "vrcommon/input/inputactionmanifest.h"

#include "inputfixture.h"
#include "vrcommon/input/bindingurls.h"

namespace {

class ActionManifest : public InputFixture {
protected:
    bool Load(std::string_view svText, const std::string& sLanguage = "en_us") {
        return m_manifest.LoadFromJson(ParseTestJson(svText), TempPath("app"), sLanguage,
                                       &m_sError);
    }

    CInputActionManifest m_manifest;
    std::string m_sError;
};

TEST_F(ActionManifest, ReadsSetsActionsAndOptionsInTheUsersLanguage) {
    ASSERT_TRUE(Load(R"({'version': ' 12a', 'minimum_required_version': -3,
        'options': [{'name': 'Mirror', 'type': 'BOOL'}, {'name': 'count', 'type': 'int'}],
        'action_sets': [{'name': '/actions/Menu', 'usage': 'Single', 'required_options': ['Mirror']}],
        'actions': [{'name': '/Actions/Main/IN/Grab', 'type': 'Vector2', 'requirement': 'odd'},
                    {'name': '/actions/menu/out/buzz', 'type': 'vibration', 'scope': 'global'},
                    {'name': '/actions/main/in/hand', 'type': 'skeleton', 'skeleton': '/SKELETON/HAND/LEFT'}],
        'localization': [{'language_tag': 'fr_FR', '/Actions/Main/In/Grab': 'Saisir'},
                         {'language_tag': 'en_US', 'mirror': 'Old'},
                         {'language_tag': 'en_US', 'mirror': 'Mirrored', '/actions/main/in/grab': 'Grab'}]})",
                     "FR_fr"))
        << m_sError;

    // Text is read like stoul does it: leading blanks are skipped and reading stops at the first
    // character that is no digit, so ' 12a' gives 12. A negative number becomes 0.
    EXPECT_EQ(m_manifest.GetVersion(), 12u);
    EXPECT_EQ(m_manifest.GetMinimumRequiredVersion(), 0u);
    // The option of type 'int' is left out without an error, while 'BOOL' is accepted in capitals.
    ASSERT_EQ(m_manifest.GetOptions().size(), 1u);
    // French has no text for this option, so English is used, and of the two English entries the
    // later one wins.
    EXPECT_EQ(m_manifest.GetOptions()[0].sLocalizedName, "Mirrored");

    const auto& sets = m_manifest.GetActionSets();
    // The second set is not declared under 'action_sets'; it exists because two actions name it.
    ASSERT_EQ(sets.size(), 2u);
    // With no text in any language, the last part of the path serves as the name, in lower case.
    EXPECT_EQ(sets[0].sLocalizedName, "menu");
    EXPECT_EQ(sets[0].eUsage, ActionSetUsage_Single);
    EXPECT_EQ(sets[0].requiredOptions, std::vector<std::string>{"mirror"});
    EXPECT_EQ(sets[0].actions.at(0).eDirection, ActionDirection_Out);
    EXPECT_EQ(sets[0].actions.at(0).eScope, ActionScope_Global);
    EXPECT_EQ(sets[1].sName, "/actions/main");
    EXPECT_EQ(sets[1].actions.at(1).sLocalizedName, "hand");

    const InputAction_t* pGrab = m_manifest.FindAction("/ACTIONS/main/in/grab");
    ASSERT_TRUE(pGrab);
    EXPECT_EQ(pGrab->sLocalizedName, "Saisir");
    EXPECT_EQ(pGrab->eType, vr::InputActionType_Vector2);
    // An unknown requirement falls back to a default, unlike an unknown type, which makes the load
    // fail.
    EXPECT_EQ(pGrab->eRequirement, ActionRequirement_Suggested);
    EXPECT_FALSE(m_manifest.FindAction("/actions/menu/in/grab"));
}

TEST_F(ActionManifest, FindsLanguageFilesBesideItself) {
    // Must exist before Load runs. The manifest refers to it by a bare file name, which is
    // resolved against the app folder.
    WriteJson("app/de.json", "{'language_tag': 'de_DE', '/actions/a/in/b': 'Greifen'}");
    ASSERT_TRUE(Load(R"({'localization_files': {'de_de': 'de.json'},
                         'actions': [{'name': '/actions/a/in/b', 'type': 'pose'}]})",
                     "de_de"));
    EXPECT_EQ(m_manifest.FindAction("/actions/a/in/b")->sLocalizedName, "Greifen");
}

TEST_F(ActionManifest, MakesBindingPathsAbsoluteAndLeavesUrlsAlone) {
    ASSERT_TRUE(Load(R"({'legacy_binding_manifest': true, 'default_bindings': [
        {'controller_type': 'pad', 'binding_url': 'x\\..\\pad.json'},
        {'controller_type': 'Pad', 'binding_url': 'other.json'},
        {'controller_type': 'pad', 'binding_url': 'https://example.org//a/../b'}]})"));
    std::vector<std::string> urls;
    EXPECT_TRUE(m_manifest.GetDefaultBindingsForControllerType("pad", urls));
    EXPECT_FALSE(m_manifest.GetDefaultBindingsForControllerType("wand", urls));
    // Backslashes count as separators, so x\..\pad.json becomes app/pad.json. The https address
    // keeps its double slash and its "..". The entry for 'Pad' is missing because controller types
    // are compared with regard to case.
    EXPECT_EQ(urls, (std::vector<std::string>{"file://" + TempPath("app/pad.json"),
                                              "https://example.org//a/../b"}));
}

TEST_F(ActionManifest, SaysWhatIsWrongAndKeepsWhatItHad) {
    // Loaded once and looked up again after every failure below, to show that a failed load
    // changes nothing.
    ASSERT_TRUE(Load("{'actions': [{'name': '/actions/old/in/b', 'type': 'pose'}]}"));
    const auto action = [](const std::string& sMembers) {
        return "{'actions': [{" + sMembers + "}]}";
    };
    // The value 4294967296 is 2^32, one more than 32 bits can hold. In the duplicate case the text
    // closes the first action and opens a second one, which differs in case alone. That one has no
    // type, so the duplicate is noticed before the type is checked.
    const std::pair<std::string, const char*> cases[] = {
        {"{}", "File was empty"},
        {"[1]", "The manifest is not an object"},
        {"{'legacy_binding_manifest': true}", "Missing 'default_bindings' member in file: "},
        {"{'legacy_binding_manifest': true, 'version': 1}", "'version' member found for legacy"},
        {"{'version': 'x'}", "invalid stoul argument"},
        {"{'version': '4294967296'}", "stoul argument out of range"},
        {"{'version': 1}", "Missing 'actions' member in file: "},
        {"{'action_sets': 1}", "'action_sets' member is not an array"},
        {"{'actions': [3]}", "An item of 'actions' is not an object"},
        {action(""), "Missing 'name' member on action"},
        {action("'name': '/actions/a/in'"), "Action paths must take the form"},
        {action("'name': '/actions/a/in/'"), "Action names may not be empty"},
        {action("'name': '/actions//in/b'"), "Action Set names may not be empty"},
        {action("'name': '/actions/a/in/b'"), "Invalid type in  '/actions/a/in/b'"},
        {action("'name': '/actions/a/up/b', 'type': 'pose'"),
         "Invalid direction in  '/actions/a/up/b'"},
        {action("'name': '/actions/a/in/b', 'type': 'pose'}, {'name': '/actions/A/in/B'"),
         "Duplicate action '/actions/a/in/b'"},
        {action("'name': '/actions/a/in/b', 'type': 'skeleton', 'skeleton': '/foot'"),
         "Invalid Skeleton /foot"},
        {"{'actions': [], 'default_bindings': [{'controller_type': 'a'}]}", "missing binding_url"},
        {"{'actions': [], 'default_bindings': [{'controller_type': 'a', 'binding_url': '/../b'}]}",
         ". and .. are not"},
    };
    for (const auto& [sText, pchError] : cases) {
        EXPECT_FALSE(Load(sText)) << sText;
        // Some messages go on after the part given here, so the beginning alone is compared.
        EXPECT_TRUE(m_sError.starts_with(pchError)) << sText << ": " << m_sError;
        EXPECT_TRUE(m_manifest.FindAction("/actions/old/in/b")) << sText;
    }
}

using BindingUrls = support::PrivateSystem;

TEST_F(BindingUrls, KeysAndItemIdsKeepTheirStoredForm) {
    // Anything stored under these keys is found again by the exact text, so the spelling has to
    // stay. An unknown category adds no suffix.
    EXPECT_EQ(BuildCurrentBindingUrl("wand", ActionBindingCategory_LumetraInput),
              "wand_740100_CurrentURL_lumetrainput");
    EXPECT_EQ(BuildAutosaveBindingUrl("wand", ActionBindingCategory_Unknown),
              "wand_740100_AutosaveURL");
    // The scheme is matched regardless of case and the id may be hexadecimal: 0x1F is 31. Other
    // addresses give 0, even if they contain a number.
    EXPECT_EQ(GetCraftyardItemIdFromUrl("VR-INPUT-CRAFTYARD://0x1F"), 31u);
    EXPECT_EQ(GetCraftyardItemIdFromUrl("https://123"), 0u);
}

TEST_F(BindingUrls, AUserFileCannotLeaveItsFolder) {
    // A dot inside a name is fine. A name with a ".." step, using either kind of slash, or with a
    // null character gets an empty path.
    EXPECT_TRUE(GetUserBindingFilePath("a.b", "wand").ends_with("/lumetra/input/a.b_wand.json"));
    EXPECT_EQ(GetUserBindingFilePath("../a", "wand"), "");
    EXPECT_EQ(GetUserBindingFilePath("a", "x\\..\\y"), "");
    // The length is passed explicitly, since a plain literal would end at the null character and
    // leave just "a".
    EXPECT_EQ(GetUserBindingFilePath(std::string("a\0b", 3), "wand"), "");
}

} // namespace
