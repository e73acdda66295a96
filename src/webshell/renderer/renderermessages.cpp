/*
 * Handles what the browser side tells the renderer about its window and pages, and opens or hides
 * the virtual keyboard as the focus moves. OnBrowserMessage picks a branch by the message's name
 * and unpacks its GVariant only after HasType has confirmed the type. Depending on the message it
 * updates the handler's window state, fires callbacks, takes the focus from an element or writes
 * to the log. OnFocusedNodeChanged works separately and uses IsEditable to decide whether the
 * focused element needs a keyboard.
 */
#include "webshell/renderer/webshellrendererhandler.h"

#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "webshell/common/webmessages.h"

#include <algorithm>
#include <array>

using namespace vr;

namespace {

constexpr std::array k_editableInputTypes{
    "date", "datetime-local", "datetime", "email", "month", "number", "password", "search",
    "tel",  "text",           "time",     "url",   "week"};

// Indexed by the severity number of a console message, so the order of the names matters.
constexpr std::array<const char*, 6> k_consoleSeverityNames{"Default", "Debug", "Info",
                                                            "Warning", "Error", "Fatal"};

// The tag name is compared without regard to case. A div counts only when it is marked as editable
// content, and other tags never do, even if they carry that mark.
bool IsEditable(const FocusedNode_t& node) {
    const std::string sTag = StringToLower(node.sTagName);
    if (sTag == "textarea")
        return true;
    if (sTag == "input") {
        // The type is compared as written: "TEXT" is no text field here.
        const std::string sType = node.sTypeAttribute.value_or("");
        return std::find(k_editableInputTypes.begin(), k_editableInputTypes.end(), sType) !=
               k_editableInputTypes.end();
    }
    return sTag == "div" && node.bContentEditable;
}

/// Each line of a page's message starts a log line of its own, behind "| ".
std::string IndentConsoleText(const std::string& sText) {
    std::string sIndented;
    // The line break put in front moves the message off the line that names its source. The text
    // "a" followed by a break and "b" becomes a break, "| a", a break and "| b".
    for (const char ch : "\n" + sText) {
        sIndented += ch;
        if (ch == '\n')
            sIndented += "| ";
    }
    return sIndented;
}

// Must come before g_variant_get, which requires a value that matches its format string. A message
// without parameters has no type and is refused.
bool HasType(GVariant* pParameters, const webmessages::MessageKind_t& kind) {
    return pParameters && g_variant_is_of_type(pParameters, G_VARIANT_TYPE(kind.pchParameterType));
}

} // namespace

// Returns true for the browser size message only, even when its parameters have the wrong type and
// the old size is kept. The others return false, including those acted on here. Apart from the
// size, a known name with the wrong type matches no branch and is ignored.
bool CWebShellRendererHandler::OnBrowserMessage(WebKitWebPage* pPage, WebKitUserMessage* pMessage) {
    const std::string_view svName = webkit_user_message_get_name(pMessage);
    GVariant* pParameters = webkit_user_message_get_parameters(pMessage);

    if (svName == webmessages::k_BrowserSize.name) {
        if (HasType(pParameters, webmessages::k_BrowserSize))
            g_variant_get(pParameters, "(ii)", &m_nBrowserWidth, &m_nBrowserHeight);
        return true;
    }
    if (svName == webmessages::k_WindowEvent.name &&
        HasType(pParameters, webmessages::k_WindowEvent)) {
        int32_t nEvent = 0;
        g_variant_get(pParameters, "(i)", &nEvent);
        // Updates the flag before the callbacks fire. A number that is in neither group leaves the
        // flag alone but is still passed to the pages.
        switch (nEvent) {
        case webmessages::k_EWindowEvent_Shown:
        case webmessages::k_EWindowEvent_Exposed:
        case webmessages::k_EWindowEvent_Minimized:
        case webmessages::k_EWindowEvent_Maximized:
        case webmessages::k_EWindowEvent_Restored:
        case webmessages::k_EWindowEvent_FocusGained:
            m_bWindowShown = true;
            break;
        case webmessages::k_EWindowEvent_Hidden:
        case webmessages::k_EWindowEvent_Close:
            m_bWindowShown = false;
            break;
        default:
            break;
        }
        FireCallbacks(ECallbackType_WindowEvent, [nEvent](JSContextRef ctx) {
            // The cast makes the number unsigned, so pages would see 4294967295 for -1.
            return std::vector<JSValueRef>{JSValueMakeNumber(ctx, static_cast<uint32_t>(nEvent))};
        });
    } else if (svName == webmessages::k_WindowFocusChanged.name &&
               HasType(pParameters, webmessages::k_WindowFocusChanged)) {
        // GLib writes a gboolean, which is as wide as an int. A C++ bool here would be too small
        // for what g_variant_get stores.
        gboolean bFocused = false;
        g_variant_get(pParameters, "(b)", &bFocused);
        if (!bFocused) {
            for (const auto& pRecord : m_records) {
                // One page has a context for each of its frames, and other pages have records too.
                // Only the main frame of the page that sent the message loses its focused element.
                if (pRecord->pPage == pPage && webkit_frame_is_main_frame(pRecord->pFrame))
                    js::Evaluate(pRecord->context.Get(),
                                 "(( elem ) => elem && elem.blur())( document.activeElement )", {},
                                 1);
            }
        }
    } else if (svName == webmessages::k_LogConsoleMessage.name &&
               HasType(pParameters, webmessages::k_LogConsoleMessage)) {
        int32_t nSeverity = 0, nLine = 0;
        const char* pchText = nullptr;
        const char* pchSource = nullptr;
        // The "&s" parts borrow the strings from the message, so they must not be freed, nor used
        // after the message is gone.
        g_variant_get(pParameters, "(i&s&si)", &nSeverity, &pchText, &pchSource, &nLine);
        // Severity 3 gives "Warning"; -1 or 6 lies outside the table and gives "Unknown".
        const char* pchSeverity =
            nSeverity >= 0 && nSeverity < int32_t(k_consoleSeverityNames.size())
                ? k_consoleSeverityNames[size_t(nSeverity)]
                : "Unknown";
        const std::string sText = IndentConsoleText(pchText);
        if (*pchSource)
            LogInfo("Console message (%s) from %s:%d:%s\n", pchSeverity, pchSource, nLine,
                    sText.c_str());
        else
            LogInfo("Console message (%s) from javascript console:%s\n", pchSeverity,
                    sText.c_str());
    } else if (svName == webmessages::k_ResourceLoadComplete.name &&
               HasType(pParameters, webmessages::k_ResourceLoadComplete)) {
        const char* pchUrl = nullptr;
        const char* pchStatusText = nullptr;
        int32_t nStatus = 0;
        g_variant_get(pParameters, "(&si&s)", &pchUrl, &nStatus, &pchStatusText);
        // Only codes from 200 to 299 pass silently. A 404 from localhost is logged as an error,
        // the same code from another host as a warning, and a status of 0 is logged too.
        if (nStatus < 200 || nStatus > 299) {
            const std::string_view svUrl = pchUrl;
            const bool bLocal = svUrl.find("localhost") != std::string_view::npos ||
                                svUrl.find("127.0.0.1") != std::string_view::npos;
            const std::string sSuffix =
                *pchStatusText ? " (" + std::string(pchStatusText) + ")" : "";
            LogWithLevel(bLocal ? LogLevel_Error : LogLevel_Warning,
                         "CEF %s Resource Load Error: %s -> %d%s\n", bLocal ? "Local" : "External",
                         pchUrl, nStatus, sSuffix.c_str());
        }
    }
    return false;
}

void CWebShellRendererHandler::OnFocusedNodeChanged(WebKitWebPage*,
                                                    const std::optional<FocusedNode_t>& node) {
    IVROverlay* pOverlay = vr_internal::VROverlay();
    if (!m_ulOverlayHandle || !pOverlay)
        return;
    if (node && IsEditable(*node)) {
        // An overlay that nobody sees must not bring up the keyboard; the focus change is then
        // ignored.
        if (!pOverlay->IsOverlayVisible(m_ulOverlayHandle))
            return;
        pOverlay->ShowKeyboardForOverlay(m_ulOverlayHandle, KeyboardInputMode_Normal,
                                         KeyboardLineMode_Multiple, 13, "", 9999, "", 0);
        // The corners (0,1) and (1,0) span the full width and height of the overlay's unit square.
        pOverlay->SetKeyboardPositionForOverlay(m_ulOverlayHandle, HmdRect2_t{{{0, 1}}, {{1, 0}}});
        return;
    }
    // Reached when the focus is gone or on something that takes no text. The keyboard may be
    // serving another overlay, so it is hidden only if its target is known and is this one.
    VROverlayHandle_t ulKeyboardOverlay = k_ulOverlayHandleInvalid;
    IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
    if (pInternal &&
        pInternal->GetKeyboardTargetOverlay(&ulKeyboardOverlay) == VROverlayError_None &&
        ulKeyboardOverlay == m_ulOverlayHandle)
        pOverlay->HideKeyboard();
}
