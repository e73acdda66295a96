#pragma once

#include "support/childprocess.h"

#include <json/value.h>

namespace support {

/// A page in a headless Chromium, driven through its DevTools protocol by browserdriver.py.
class CBrowserPage {
public:
    /// The browser keeps its profile in that folder.
    explicit CBrowserPage(const std::string& sProfileFolder);
    ~CBrowserPage();

    /// Returns once the page has loaded.
    void Open(const std::string& sUrl);

    /// The script's value, awaited when it is a promise; null when it throws, with a failure.
    Json::Value Evaluate(const std::string& sScript);

    /// Waits until the script's value is true.
    [[nodiscard]] bool WaitUntil(const std::string& sScript);

    /// Presses and releases the left mouse button over the element that the CSS selector finds,
    /// at that fraction of its width and its middle, as a person's mouse does; false when there
    /// is no such element.
    [[nodiscard]] bool Click(const std::string& sSelector, double flAcross = 0.5);
    /// Presses and releases a key of browserdriver.py's KEYS where the focus is.
    void PressKey(const std::string& sKey);

    /// Saves a PNG of the page as SCREENSHOT_FOLDER/NAME.png, which the build folder keeps.
    void Screenshot(const std::string& sName);

    /// Console errors and uncaught exceptions since the page was opened.
    std::vector<std::string> Errors();

private:
    Json::Value Command(const Json::Value& command);

    CChildProcess m_driver;
};

} // namespace support
