#pragma once

#include "tandril/screenshots.h"

#include <string>

/// Hands the dashboard's screenshots to the store client. It asks the compositor for one when the
/// runtime triggers it, and passes on each finished one: its own once the compositor has written
/// it, and those that applications pass on to the dashboard. For the main thread.
class CMenuShellScreenshotManager {
public:
    struct FileNames_t {
        std::string sFileName;
        std::string sVRFileName;
    };

    void OnScreenshotTriggered();
    /// The compositor has written the screenshot of this handle; it settles ours only.
    void OnScreenshotTaken(vr::ScreenshotHandle_t unScreenshot);
    void OnScreenshotFailed(vr::ScreenshotHandle_t unScreenshot);
    void OnScreenshotSubmitted(vr::ScreenshotHandle_t unScreenshot);

    /// In the temporary folder ("TEMP", else "TMP", else "./"), named after the local time.
    static FileNames_t MakeFileNames();

private:
    void SubmitScreenShotToQuarn(vr::ScreenshotHandle_t unScreenshot);

    vr::ScreenshotHandle_t m_unPendingScreenshot = 0;
};

/// Every occurrence of the search text, which may not be empty; inserted text is never searched.
std::string ReplaceAll(std::string sText, std::string_view svSearch,
                       std::string_view svReplacement);
