#pragma once

#include "webshell/browser/webhelperprocess.h"

#include "support/headset/headsetpicture.h"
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

    void TearDown() override {
        if (m_webShell) {
            EXPECT_EQ(QuitWebShell(*m_webShell), 0);
        }
        WebHelperSystem::TearDown();
    }

    /// Keeps the picture, to be looked at, in the test's folder of the build.
    static void Save(const HeadsetPicture_t& picture, const std::string& sName) {
        std::filesystem::create_directories(PICTURE_FOLDER);
        picture.SavePng(std::string(PICTURE_FOLDER) + "/" + sName + ".png");
    }

    std::optional<CChildProcess> m_webShell;
};

} // namespace support
