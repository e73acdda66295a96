#pragma once

#include "bridgebrowser.h"
#include "support/gpu/virtualdesktop.h"
#include "support/system/runningsystem.h"
#include "vrcore/singleinstancelock.h"

#include <memory>
#include <string>

namespace support {

/// A system with a page of the web interface's origin in a real WebKit view, whose web process
/// runs the extension, on a virtual desktop of its own.
class BridgePage : public StoppedSystem {
protected:
    BridgePage();
    ~BridgePage() override;

    /// Loads the page, and fails the test when it does not load: see CBridgeBrowser::OpenPage.
    void OpenPage(const std::string& sPath, bool bWebInterface = true,
                  const std::string& sOverlayKey = {});

    std::string Run(const std::string& sBody) { return m_pBrowser->Run(sBody); }
    std::string RunUntil(const std::string& sBody, const std::string& sWanted) {
        return m_pBrowser->RunUntil(sBody, sWanted);
    }
    [[nodiscard]] bool WaitWhileRunning(const std::function<bool()>& condition) {
        return m_pBrowser->WaitWhileRunning(condition);
    }
    void SendToPage(const char* pchName, GVariant* pParameters) {
        m_pBrowser->SendToPage(pchName, pParameters);
    }
    std::vector<std::string> MessagesFromPage() const { return m_pBrowser->MessagesFromPage(); }
    uint16_t WebInterfacePort() const { return m_pBrowser->WebInterfacePort(); }
    uint16_t OtherPort() const { return m_pBrowser->OtherPort(); }
    void StopWebInterface() { m_pBrowser->StopWebInterface(); }
    std::vector<std::string> SecretsSent(bool bWebInterface) const {
        return m_pBrowser->SecretsSent(bWebInterface);
    }

private:
    /// The web helper's own name in this system: none starts beside the test's pages, whose rows
    /// and focus would meet its views'.
    CSingleInstanceLock m_webHelperLock{"webshell.exe"};
    std::unique_ptr<CVirtualDesktop> m_pDesktop;
    std::unique_ptr<CBridgeBrowser> m_pBrowser;
};

} // namespace support
