#pragma once

#include <string>

/// What a view asks of the application that owns it. On the GTK main thread.
class IWebShellApp {
public:
    /// The view's web process ended without being asked to.
    virtual void OnBrowserCrashed(const std::string& sViewName) = 0;
    /// Starts the named view when it is not open; shows its desktop window when `bShow`.
    virtual void ShowBrowser(const std::string& sViewName, bool bShow) = 0;
    /// A view has finished closing. Once the application quits and none is left, the loop ends.
    virtual void OnBrowserClosed() = 0;

protected:
    ~IWebShellApp() = default;
};
