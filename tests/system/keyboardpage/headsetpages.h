#pragma once

#include "webshell/browser/webhelperprocess.h"

#include "support/headset/headsetpicture.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace support {

/// A running system whose web helper shows the runtime's headset pages.
class HeadsetPagesSystem : public WebHelperSystem {
protected:
    /// A runtime text of the pages, in English.
    static std::string PageText(const std::string& sToken) {
        Json::Value texts;
        EXPECT_EQ(Json_ReadFile(RuntimePath("resources/webinterface/dashboard/localization/"
                                            "webhelper_english.json"),
                                texts),
                  JsonResult_Ok);
        return JsonGetString(texts, sToken);
    }

    /// Starts the web helper, and waits until the page of that view titles itself with the text
    /// of the token, as it does once it works.
    void StartPages(const std::string& sView, const std::string& sTitleToken) {
        m_webShell.emplace(StartRunningWebShell());
        ASSERT_TRUE(WaitFor([&] {
            const auto row = FindRow(sView);
            return row && StringFromBuffer(row->rchTitle) == PageText(sTitleToken);
        }));
    }

    /// Serves the page as "/testpages/NAME/index.html", from the resources of a driver of the
    /// test's own. Before the system starts.
    void AddTestPage(const std::string& sName, const std::string& sHtml) {
        WriteFile(TempPath("testpages/driver.vrdrivermanifest"),
                  R"({"name": "testpages", "resourceOnly": true})");
        WriteFile(TempPath("testpages/resources/" + sName + "/index.html"), sHtml);
        AddExternalDriver(TempPath("testpages"));
    }

    /// Asks the web helper for the overlay "system.webshell.NAME" that shows that test page at
    /// this size in pixels.
    void CreateTestPageOverlay(const std::string& sName, int32_t nWidth, int32_t nHeight) {
        SendToWebShell(
            OverlayViewMessage(sName, "/testpages/" + sName + "/index.html", nWidth, nHeight));
    }

    void TearDown() override {
        if (m_webShell) {
            EXPECT_EQ(QuitWebShell(*m_webShell), 0);
        }
        WebHelperSystem::TearDown();
    }

    /// What the headset shows once the system layer no longer covers the view: it is covered until
    /// the headset is tracked, and then lets the view through over a second. Pictures to compare
    /// with later ones are taken so.
    static std::optional<HeadsetPicture_t> GetUncoveredHeadsetPicture() {
        CSharedBlock<SystemLayerSharedState_t> block;
        const bool bUncovered = block.Init() && WaitFor([&] {
                                    const auto pState = block.Lock();
                                    return pState->colorLayers[FadeType_Foreground].a == 0 &&
                                           pState->colorLayers[FadeType_Scene].a == 0;
                                });
        return bUncovered ? GetNextComposedPicture() : std::nullopt;
    }

    /// A picture that the compositor began after this call: the one on the panel now, and the
    /// next one, may have been composed before.
    static std::optional<HeadsetPicture_t> GetNextComposedPicture() {
        const auto shown = GetHeadsetPicture();
        const uint64_t ulShown = shown ? shown->ulNumber : 0;
        return WaitForHeadsetPicture(
            [&](const HeadsetPicture_t& picture) { return picture.ulNumber > ulShown + 1; });
    }

    /// Keeps the picture, to be looked at, in the test's folder of the build.
    static void Save(const HeadsetPicture_t& picture, const std::string& sName) {
        std::filesystem::create_directories(PICTURE_FOLDER);
        picture.SavePng(std::string(PICTURE_FOLDER) + "/" + sName + ".png");
    }

    std::optional<CChildProcess> m_webShell;
};

} // namespace support
