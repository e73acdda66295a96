#pragma once

#include "support/gpu/virtualdesktop.h"
#include "support/system/runningsystem.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/webhelperstate.h"

#include <json/value.h>

#include <optional>
#include <set>
#include <string>

namespace support {

/// A running system on the simulated headset, a desktop of its own, and this test as a client
/// that starts the web helper, talks to its mailbox and reads its rows.
class WebHelperSystem : public RunningSystem {
protected:
    struct WindowState_t {
        bool bMapped = false;
        int32_t nX = 0;
        int32_t nY = 0;
    };

    WebHelperSystem();
    void SetUp() override;
    void TearDown() override;

    CChildProcess StartWebShell();
    /// Waits for the loop to run, so that the mailbox is there.
    CChildProcess StartRunningWebShell();
    /// Sends the runtime's quit event to the process; its exit code.
    std::optional<int> QuitWebShell(CChildProcess& webShell);

    void SendToWebShell(const Json::Value& message);
    void SendTo(const std::string& sMailbox, const Json::Value& message);
    /// A "create_overlays" message for the overlay view "system.webshell.NAME" of the page at that
    /// address of the web interface, this many pixels in size; its entry is
    /// message["overlays"][NAME], for further fields.
    static Json::Value OverlayViewMessage(const std::string& sName, const std::string& sUrl,
                                          int32_t nWidth, int32_t nHeight) {
        Json::Value message;
        message["type"] = "create_overlays";
        Json::Value& entry = message["overlays"][sName];
        entry["type"] = "overlay";
        entry["url"] = sUrl;
        entry["pixel_size"].append(nWidth);
        entry["pixel_size"].append(nHeight);
        return message;
    }
    /// Adds a desktop view that starts only on request.
    void AddWindowView(const std::string& sName, const Json::Value& extra = {});

    /// The row of the view of that name, copied under the block's lock; nothing without one.
    std::optional<WebHelperRow_t> FindRow(const std::string& sName) const;
    [[nodiscard]] bool WaitForRow(const std::string& sName, bool bPresent = true) const;

    [[nodiscard]] bool WaitForWebShellLog(std::string_view sText) const {
        return WaitForLog("webshell_main.txt", sText);
    }
    /// The stored layout of the view's window; empty before it has one.
    static std::string ReadLayout(const std::string& sViewName);
    /// How often the text stands in the web helper's log.
    size_t CountInWebShellLog(std::string_view sText) const;

    /// The top-level window that the process made, of that title unless it is empty; nothing
    /// before it exists.
    std::optional<WindowState_t> GetWindowOf(uint32_t unProcessId,
                                             std::string_view svTitle = {}) const;
    /// Asks that window to close, as its title bar's close button does; false when it has none.
    bool CloseWindowOf(uint32_t unProcessId, std::string_view svTitle = {}) const;

    /// The web processes that the browser process started and that have loaded the web helper's
    /// extension. One that dies while it starts would take its browser process with it.
    std::set<uint32_t> GetRunningWebProcesses(uint32_t unBrowserProcessId) const;

    CVirtualDesktop m_desktop;
    CVRMailbox m_mailbox;
    CReadOnlySharedBlock<VRWebHelperState_t> m_rows;
};

} // namespace support
