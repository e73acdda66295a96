#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace support {

/// A real WebKit view whose web process runs the extension, and the two loopback servers that
/// serve its pages: the web interface's port, and another one. It needs a display and a running
/// system.
class CBridgeBrowser {
public:
    CBridgeBrowser();
    ~CBridgeBrowser();

    /// Loads the page in a new view that has a row as the browser would give it; false when the
    /// row cannot be written or the page does not load. `bWebInterface` picks the web interface's
    /// port; a view in an overlay has that overlay's key in its row.
    bool OpenPage(const std::string& sPath, bool bWebInterface = true,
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
    /// Ends the web interface's server, as a server that goes: its port is free for anybody.
    void StopWebInterface();
    /// The secret that each request to that port carried, in order; empty where it had none.
    std::vector<std::string> SecretsSent(bool bWebInterface) const;

private:
    struct Browser_t;
    std::unique_ptr<Browser_t> m_pBrowser;
};

} // namespace support
