#pragma once

#include "support/gpu/virtualdesktop.h"
#include "support/system/runningsystem.h"
#include "vrcore/singleinstancelock.h"

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace support {

/// A system with a page of the web interface's origin in a real WebKit view, whose web process
/// runs the extension. Pages are served by the test from two loopback ports: the web
/// interface's, and another one.
class BridgePage : public StoppedSystem {
protected:
    BridgePage();
    ~BridgePage() override;

    /// Loads the page in a new view that has a row as the browser would give it, and waits until
    /// it has loaded. `bWebInterface` picks the web interface's port; a view in an overlay has
    /// that overlay's key in its row.
    void OpenPage(const std::string& sPath, bool bWebInterface = true,
                  const std::string& sOverlayKey = {});

    /// Runs the body of an async function in the page and gives what it returned as JSON, or
    /// "threw " and the message (or the JSON of a value that is no Error).
    std::string Run(const std::string& sBody);

    /// Runs the body until it returns the text, or the deadline passes; gives its last answer.
    std::string RunUntil(const std::string& sBody, const std::string& sWanted);

    /// Waits for the condition while the view's main loop runs.
    [[nodiscard]] bool WaitWhileRunning(const std::function<bool()>& condition);

    /// Sends the page's web process a message, as the browser would.
    void SendToPage(const char* pchName, GVariant* pParameters);
    /// The messages that the page's web process sent the browser: name and parameters as text.
    std::vector<std::string> MessagesFromPage() const;

    uint16_t WebInterfacePort() const;
    uint16_t OtherPort() const;
    /// The secret that each request to that port carried, in order; empty where it had none.
    std::vector<std::string> SecretsSent(bool bWebInterface) const;

private:
    struct Browser_t;
    /// The web helper's own name in this system: none starts beside the test's pages, whose rows
    /// and focus would meet its views'.
    CSingleInstanceLock m_webHelperLock{"webshell.exe"};
    std::unique_ptr<CVirtualDesktop> m_pDesktop;
    std::unique_ptr<Browser_t> m_pBrowser;
};

} // namespace support
