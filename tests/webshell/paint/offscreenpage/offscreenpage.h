#pragma once

#include "support/gpu/picture.h"
#include "support/gpu/virtualdesktop.h"
#include "support/privatefolders.h"
#include "webshell/paint/offscreenpainter.h"

#include <functional>
#include <optional>
#include <string>

namespace support {

/// A page of the test's own in a web view painted off screen, on an X server of its own, with the
/// GTK main loop run by the waits below. One per test process: GTK starts once.
class COffscreenPage {
public:
    struct Options_t {
        int32_t nWidth = 320;
        int32_t nHeight = 240;
        bool bWithDevice = true;
        double flMaxFrameRate = 60.0;
        /// Called once GTK has started, before the view is made.
        std::function<void()> beforeView;
    };

    COffscreenPage(std::string sHtml, Options_t options);
    ~COffscreenPage();

    /// Runs the main loop until the condition holds; false when the deadline passed first.
    [[nodiscard]] bool RunUntil(const std::function<bool()>& condition);
    [[nodiscard]] bool WaitForTitle(std::string_view svTitle);
    std::string GetTitle() const;
    /// Runs a script in the page and waits for it; its result as text, or null on an error.
    std::optional<std::string> RunScript(const std::string& sScript);

    COffscreenPainter& GetPainter() { return *m_pPainter; }
    GtkWidget* GetViewWidget() const;
    /// The texture that the overlay is given, as it is now.
    Picture_t ReadTexture() const;
    /// "browser_size" reports so far.
    const std::vector<std::pair<int32_t, int32_t>>& GetBrowserSizes() const { return m_sizes; }

private:
    CPrivateFolders m_folders;
    CVirtualDesktop m_desktop{m_folders};
    std::vector<std::pair<int32_t, int32_t>> m_sizes;
    std::unique_ptr<COffscreenPainter> m_pPainter;
};

} // namespace support
