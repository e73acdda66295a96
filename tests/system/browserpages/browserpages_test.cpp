#include "browserpage.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <regex>

using namespace support;
using testing::IsEmpty;

namespace {

/// A system with its compositor, and a headless browser that opens the pages of its web
/// interface as a person's browser would.
class BrowserPages : public RunningSystem {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "Startup Complete"));
        m_page.emplace(TempPath("browser"));
    }

    std::string Url(const std::string& sPath) const {
        return "http://127.0.0.1:" + std::to_string(WebPort()) + sPath;
    }

    /// What hubctl prints for it: "lumetra.key=value".
    std::string ReadWithHubCtl(const std::string& sOption, const std::string& sName) {
        CChildProcess tool = StartProgram({RuntimePath("bin/linux64/hubctl"), sOption, sName});
        const std::string sOutput = tool.ReadAll();
        EXPECT_EQ(tool.Wait(), 0) << sOutput;
        return sOutput;
    }

    std::optional<CChildProcess> m_compositor;
    std::optional<CBrowserPage> m_page;
};

/// A script's text as a JavaScript string literal.
std::string Quoted(const std::string& sText) {
    return Json_ToCompactString(Json::Value(sText));
}

/// The setting's row on the settings page.
std::string Row(const std::string& sKey) {
    return "document.querySelector('#settings-table tr[data-key=" + Quoted(sKey) + "]')";
}

/// Whether the row's status shows a save or a refusal.
std::string RowShows(const std::string& sKey, const std::string& sKind) {
    return Row(sKey) + "?.querySelector('.status span').className === " + Quoted(sKind);
}

TEST_F(BrowserPages, TheRuntimesPageShowsItsDevicesAndApplicationsAndEditsItsSettings) {
    // An application with a picture, which the page shows.
    WriteFile(TempPath("game.svg"), R"(<svg xmlns="http://www.w3.org/2000/svg" width="320"
        height="180"><rect width="320" height="180" fill="#2b6cb0"/><circle cx="160" cy="90"
        r="50" fill="#f6ad55"/></svg>)");
    WriteFile(TempPath("game.vrmanifest"), R"({"applications": [{"app_key": "test.game",
        "launch_type": "url", "url": "game://", "image_path": "game.svg",
        "strings": {"en_us": {"name": "Orbit Garden"}}}]})");
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
    auto* pApplications = static_cast<vr::IVRApplications*>(
        vr::VR_GetGenericInterface(vr::IVRApplications_Version, nullptr));
    ASSERT_EQ(pApplications->AddApplicationManifest(TempPath("game.vrmanifest").c_str(), true),
              vr::VRApplicationError_None);

    m_page->Open(Url("/lumetra/index.html"));
    ASSERT_TRUE(m_page->WaitUntil("document.body.dataset.ready === 'true'"));
    // The headset and its two controllers, as a browser may see them.
    EXPECT_EQ(m_page->Evaluate("document.querySelectorAll('#device-list .card').length").asInt(),
              3);
    EXPECT_NE(m_page->Evaluate("document.getElementById('devices-message').textContent").asString(),
              "");
    EXPECT_THAT(m_page
                    ->Evaluate("[...document.querySelectorAll('.application h3')]"
                               ".map(name => name.textContent).join()")
                    .asString(),
                testing::HasSubstr("Orbit Garden"));
    EXPECT_TRUE(m_page->WaitUntil("[...document.querySelectorAll('.application img')]"
                                  ".every(image => image.complete && image.naturalWidth > 0)"));

    struct Edit_t {
        std::string sKey;
        std::string sEdit; ///< A script that changes the row's editor and saves it.
        std::string sHubCtlOption;
        std::string sReadBack;
    };
    const std::string sInput = ".querySelector('input')";
    const std::string sSet = "; " + Row("ipdOffset") + ".querySelector('button').click()";
    const Edit_t edits[] = {
        {"blinkClearColor", Row("blinkClearColor") + sInput + ".click()", "--settings-bool",
         "lumetra.blinkClearColor=true\n"},
        {"ipdOffset", Row("ipdOffset") + sInput + ".value = '0.004'" + sSet, "--settings-float",
         "lumetra.ipdOffset=0.004000\n"},
        {"floorColor",
         Row("floorColor") + sInput + ".value = '#405060'; " + Row("floorColor") +
             ".querySelector('input').dispatchEvent(new KeyboardEvent('keydown', {key: "
             "'Enter'}))",
         "--settings-string", "lumetra.floorColor=#405060\n"},
    };
    for (const Edit_t& edit : edits) {
        m_page->Evaluate(edit.sEdit);
        EXPECT_TRUE(m_page->WaitUntil(RowShows(edit.sKey, "success"))) << edit.sKey;
        EXPECT_EQ(ReadWithHubCtl(edit.sHubCtlOption, "lumetra." + edit.sKey), edit.sReadBack);
    }

    // A number that no settings file can hold is refused in the page, and changes nothing.
    m_page->Evaluate(Row("ipdOffset") + sInput + ".value = '1e999'" + sSet);
    EXPECT_TRUE(m_page->WaitUntil(RowShows("ipdOffset", "error")));
    EXPECT_EQ(ReadWithHubCtl("--settings-float", "lumetra.ipdOffset"),
              "lumetra.ipdOffset=0.004000\n");
    m_page->Screenshot("lumetra");
    EXPECT_THAT(m_page->Errors(), IsEmpty());
    vr::VR_ShutdownInternal();
}

TEST_F(BrowserPages, TheConsoleShowsTheCompositorsBufferedAndLiveLinesOnceAndSendsTypedLines) {
    m_page->Open(Url("/console/index.html"));
    ASSERT_TRUE(m_page->WaitUntil("document.body.dataset.connected === 'true'"));
    const auto HasLine = [](const std::string& sSource, const std::string& sText) {
        return "[...document.querySelectorAll('#lines li')].some(line => line.dataset.source "
               "=== " +
               Quoted(sSource) + " && line.querySelector('.text').textContent.includes(" +
               Quoted(sText) + "))";
    };
    const auto Type = [&](const std::string& sLine) {
        m_page->Evaluate("document.getElementById('command').value = " + Quoted(sLine) +
                         "; document.getElementById('command-form').requestSubmit()");
    };
    // Logged before the console opened, so it comes from the compositor's buffer.
    EXPECT_TRUE(m_page->WaitUntil(HasLine("scenemixer", "Startup Complete")));

    Type("scenemixer_systemlayer debug_mips");
    EXPECT_TRUE(m_page->WaitUntil(HasLine("scenemixer", "debug_mips: mode=1")));
    // "help MAILBOX" shows what the mailbox answers to its "request_handlers".
    Type("help scenemixer_systemlayer");
    EXPECT_TRUE(m_page->WaitUntil("[...document.querySelectorAll('#lines li.reply')].some(line "
                                  "=> line.textContent.includes('dump_systemlayer_textures'))"));
    EXPECT_TRUE(m_page->WaitUntil(
        "[...document.getElementById('process-filter').options].some(o => o.value === "
        "'scenemixer')"));
    // Buffered and live lines alike stand without the log file's prefix, which the columns show.
    EXPECT_TRUE(m_page->WaitUntil("[...document.querySelectorAll('#lines li .text')].some(text "
                                  "=> text.textContent.startsWith('Startup Complete'))"));
    EXPECT_TRUE(m_page->WaitUntil("[...document.querySelectorAll('#lines li .text')].some(text "
                                  "=> text.textContent === 'debug_mips: mode=1')"));
    m_page->Screenshot("console");

    // The connection drops at the next line typed; the page opens it again by itself, and the
    // compositor sends its buffer to the new console.
    m_page->Evaluate("const send = WebSocket.prototype.send; WebSocket.prototype.send = function "
                     "() { WebSocket.prototype.send = send; this.close(); }");
    Type("help");
    ASSERT_TRUE(m_page->WaitUntil("document.body.dataset.connected === 'false'"));
    ASSERT_TRUE(m_page->WaitUntil("document.body.dataset.connected === 'true'"));
    // Two round trips through the compositor after it has heard of the new console.
    for (const char* pchMode : {"2", "3"}) {
        Type(std::string("scenemixer_systemlayer debug_mips mode=") + pchMode);
        EXPECT_TRUE(
            m_page->WaitUntil(HasLine("scenemixer", "debug_mips: mode=" + std::string(pchMode))));
    }
    const auto Count = [&](const std::string& sText) {
        return m_page
            ->Evaluate("[...document.querySelectorAll('#lines li .text')].filter(text => "
                       "text.textContent.startsWith(" +
                       Quoted(sText) + ")).length")
            .asInt();
    };
    EXPECT_EQ(Count("Startup Complete"), 1);
    EXPECT_EQ(Count("debug_mips: mode=1"), 1);
    EXPECT_EQ(Count("debug_mips: mode=2"), 1);
    EXPECT_THAT(m_page->Errors(), IsEmpty());
}

/// Every text and attribute that the page shows, where a token without a text would stand bare.
constexpr char k_pchShownTokens[] = R"js(
    (() => {
        const shown = [];
        const walker = document.createTreeWalker(document.documentElement,
                                                 NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
        for (let node = walker.currentNode; node; node = walker.nextNode()) {
            if (node.nodeType === Node.TEXT_NODE) {
                shown.push(node.data);
                continue;
            }
            for (const attribute of node.attributes) {
                if (!attribute.name.startsWith("data-token"))
                    shown.push(attribute.value);
            }
            for (const property of ["value", "placeholder", "title"]) {
                if (typeof node[property] === "string")
                    shown.push(node[property]);
            }
        }
        return shown.join("\n").match(/\bWeb_\w+/g) ?? [];
    })())js";

TEST_F(BrowserPages, EveryTokenThatThePagesNameHasAText) {
    // What the pages' sources name, in their markup and in their scripts.
    m_page->Open(Url("/lumetra/index.html"));
    const Json::Value texts =
        m_page->Evaluate("fetch('/api/localization/flat').then(answer => answer.json())");
    ASSERT_TRUE(texts.isObject());
    const std::regex token(R"(\bWeb_\w+)");
    size_t unTokens = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(RuntimePath("resources/web"))) {
        const std::string sSource = ReadFile(entry.path());
        for (auto it = std::sregex_iterator(sSource.begin(), sSource.end(), token);
             it != std::sregex_iterator(); ++it, ++unTokens) {
            EXPECT_TRUE(texts.isMember("{system}" + it->str()))
                << it->str() << " in " << entry.path();
        }
    }
    EXPECT_GT(unTokens, 20u);

    // What the pages show once they have filled themselves in, whichever way they name a token.
    struct Page_t {
        const char* pchPath;
        const char* pchFilled;
    };
    const Page_t pages[] = {
        {"/lumetra/index.html", "document.body.dataset.ready === 'true'"},
        {"/console/index.html", "document.body.dataset.connected === 'true'"},
    };
    for (const Page_t& page : pages) {
        m_page->Open(Url(page.pchPath));
        ASSERT_TRUE(m_page->WaitUntil(page.pchFilled)) << page.pchPath;
        const Json::Value shownTokens = m_page->Evaluate(k_pchShownTokens);
        std::vector<std::string> bare;
        for (const Json::Value& shown : JsonAsArray(shownTokens))
            bare.push_back(shown.asString());
        EXPECT_THAT(bare, IsEmpty()) << page.pchPath;
        EXPECT_THAT(m_page->Errors(), IsEmpty()) << page.pchPath;
    }
}

/// The readable texts that a script finds, joined by "|".
std::vector<std::string> Texts(CBrowserPage& page, const std::string& sSelector) {
    return JsonAsStrings(page.Evaluate("[...document.querySelectorAll(" + Quoted(sSelector) +
                                       ")].map(element => element.textContent.trim())"));
}

/// The setting's element in the settings window's group.
std::string Setting(const std::string& sSection, const std::string& sKey) {
    return "#group-settings .setting[data-section=" + Quoted(sSection) +
           "][data-key=" + Quoted(sKey) + "]";
}

/// The number that hubctl prints after "SECTION.KEY=".
double NumberOf(const std::string& sHubCtlOutput) {
    const size_t unAt = sHubCtlOutput.find('=');
    return unAt == std::string::npos ? -1 : std::stod(sHubCtlOutput.substr(unAt + 1));
}

TEST_F(BrowserPages, TheSettingsWindowGroupsTheSettingsAPersonChangesAndAClickChangesOne) {
    // A value that none of the page's choices names, as another program may set it.
    CChildProcess tool = StartProgram(
        {RuntimePath("bin/linux64/hubctl"), "--set-settings-float", "power.standbyTimeout", "120"});
    ASSERT_EQ(tool.Wait(), 0) << tool.ReadAll();
    m_page->Open(Url("/settings/index.html"));
    ASSERT_TRUE(m_page->WaitUntil("document.body.dataset.ready === 'true'"));
    const auto Shows = [&](const std::string& sSelector) {
        return m_page->WaitUntil("document.querySelector(" + Quoted(sSelector) + ") !== null");
    };
    const auto Saved = [&](const std::string& sSetting) {
        return m_page->WaitUntil("document.querySelector(" + Quoted(sSetting + " .status") +
                                 ").classList.contains('success')");
    };
    // The page says that it saved the setting, and the system holds the value.
    const auto ExpectSaved = [&](const std::string& sSetting, const std::string& sOption,
                                 const std::string& sKey, const std::string& sValue) {
        EXPECT_TRUE(Saved(sSetting));
        EXPECT_EQ(ReadWithHubCtl(sOption, sKey), sKey + "=" + sValue + "\n");
    };
    // Each group, as a person opens it: every setting with its text, its help and its default,
    // and no token standing bare.
    EXPECT_EQ(Texts(*m_page, "#groups button").size(), 5u);
    for (size_t unGroup = 1; unGroup <= 5; ++unGroup) {
        const std::string sButton = "#groups button:nth-child(" + std::to_string(unGroup) + ")";
        ASSERT_TRUE(m_page->Click(sButton));
        ASSERT_TRUE(m_page->WaitUntil(
            "document.getElementById('group-title').textContent === document.querySelector(" +
            Quoted(sButton) + ").textContent && document.querySelector('.setting') !== null"));
        for (const char* pchPart : {".setting-label", ".help", ".default"}) {
            for (const std::string& sText : Texts(*m_page, std::string(".setting ") + pchPart))
                EXPECT_FALSE(sText.empty()) << pchPart << " in group " << unGroup;
        }
        EXPECT_THAT(JsonAsStrings(m_page->Evaluate(k_pchShownTokens)), IsEmpty())
            << "group " << unGroup;
    }

    // The display group: the defaults are the system's, and a click along the render resolution's
    // slider sets the setting to where it was clicked.
    ASSERT_TRUE(m_page->Click("#groups button[data-group=display]"));
    const std::string sScale = Setting("lumetra", "supersampleScale");
    ASSERT_TRUE(Shows(sScale));
    EXPECT_EQ(Texts(*m_page, sScale + " .default"), std::vector<std::string>{"Default: 100 %"});
    EXPECT_EQ(Texts(*m_page, sScale + " output"), std::vector<std::string>{"100 %"});
    EXPECT_EQ(Texts(*m_page, Setting("lumetra", "motionSmoothing") + " .default"),
              std::vector<std::string>{"Default: Off"});
    EXPECT_EQ(Texts(*m_page, Setting("lumetra", "preferredRefreshRate") + " .default"),
              std::vector<std::string>{"Default: The headset's own"});

    // The resolution is the system's own choice until a person makes it.
    const std::string sManual = Setting("lumetra", "supersampleManualOverride");
    EXPECT_EQ(
        m_page->Evaluate("document.querySelector(" + Quoted(sScale + " input") + ").disabled"),
        true);
    ASSERT_TRUE(m_page->Click(sManual + " input"));
    ExpectSaved(sManual, "--settings-bool", "lumetra.supersampleManualOverride", "true");
    ASSERT_TRUE(m_page->Click(sScale + " input", 0.5));
    EXPECT_TRUE(Saved(sScale));
    // Halfway along 20 % to 500 %, within the width of the slider's knob.
    const double flScale = NumberOf(ReadWithHubCtl("--settings-float", "lumetra.supersampleScale"));
    EXPECT_NEAR(flScale, 2.6, 0.15);
    EXPECT_EQ(Texts(*m_page, sScale + " output"),
              std::vector<std::string>{std::to_string(std::lround(flScale * 100)) + " %"});

    const std::string sSmoothing = Setting("lumetra", "motionSmoothing");
    ASSERT_TRUE(m_page->Click(sSmoothing + " input"));
    ExpectSaved(sSmoothing, "--settings-bool", "lumetra.motionSmoothing", "true");
    m_page->Screenshot("settings_display");

    // A list of choices, by the keyboard once a click has given it the focus.
    ASSERT_TRUE(m_page->Click("#groups button[data-group=playarea]"));
    const std::string sStyle = Setting("collisionBounds", "CollisionBoundsStyle");
    ASSERT_TRUE(Shows(sStyle));
    ASSERT_TRUE(m_page->Click(sStyle + " select"));
    m_page->PressKey("ArrowDown");
    m_page->PressKey("Enter");
    ExpectSaved(sStyle, "--settings-int", "collisionBounds.CollisionBoundsStyle", "1");
    m_page->Screenshot("settings_playarea");

    // The value set elsewhere is shown, and stays among the choices.
    ASSERT_TRUE(m_page->Click("#groups button[data-group=startup]"));
    const std::string sStandby = Setting("power", "standbyTimeout");
    ASSERT_TRUE(Shows(sStandby));
    EXPECT_EQ(m_page->Evaluate("document.querySelector(" + Quoted(sStandby + " select") +
                               ").selectedOptions[0].textContent"),
              "2 min");
    EXPECT_EQ(Texts(*m_page, sStandby + " .default"), std::vector<std::string>{"Default: 5 min"});

    // Every key of a section, as it stands, is the developer's.
    ASSERT_TRUE(m_page->Click("#developer"));
    EXPECT_TRUE(m_page->WaitUntil(Row("activateMultipleDrivers") + " !== null"));
    EXPECT_TRUE(m_page->WaitUntil("document.getElementById('group-view').hidden"));
    EXPECT_THAT(JsonAsStrings(m_page->Evaluate(k_pchShownTokens)), IsEmpty());
    m_page->Screenshot("settings_developer");
    EXPECT_THAT(m_page->Errors(), IsEmpty());
}

} // namespace
