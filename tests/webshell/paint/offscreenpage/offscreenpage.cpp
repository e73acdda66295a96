/*
 * Hosts a web view painted off screen and lets a test drive it as if its work were synchronous.
 * The constructor starts GTK, makes the view, hands it to the painter and begins the load, but the
 * page's events are handled only while the main loop is iterated. RunUntil does that, and the
 * waits for a title or a script's result are built on it. The painter reports sizes into a list
 * that the page owns.
 */
#include "webshell/paint/offscreenpage/offscreenpage.h"

#include "support/waitfor.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace support {

COffscreenPage::COffscreenPage(std::string sHtml, Options_t options) {
    gtk_init(nullptr, nullptr);
    if (options.beforeView)
        options.beforeView();
    WebKitWebView* pView = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // The callback captures this and writes to m_sizes, which is declared before m_pPainter and so
    // outlives it.
    m_pPainter = std::make_unique<COffscreenPainter>(
        COffscreenPainter::Params_t{.pView = pView,
                                    .nWidth = options.nWidth,
                                    .nHeight = options.nHeight,
                                    .pDevice = options.bWithDevice ? gpu::CreateDevice() : nullptr,
                                    .flMaxFrameRate = options.flMaxFrameRate,
                                    .onBrowserSize = [this](int32_t nWidth, int32_t nHeight) {
                                        m_sizes.emplace_back(nWidth, nHeight);
                                    }});
    // The load comes last, so that the painter is already attached to the view when the first load
    // events arrive. The address is just the base for the page's origin and relative links; the
    // content is the string.
    webkit_web_view_load_html(pView, sHtml.c_str(), "http://127.0.0.1/");
}

COffscreenPage::~COffscreenPage() {
    // The painter goes first, while the virtual desktop still exists: members are destroyed only
    // after this body has drained the loop.
    m_pPainter.reset();
    // Lets the view's web process hear that it has gone.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

bool COffscreenPage::RunUntil(const std::function<bool()>& condition) {
    const os::CDeadline deadline = k_patience;
    // Wakes the loop now and then, so that the deadline is seen while nothing happens.
    const guint unWaker = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Checked before the first iteration, because a condition that already holds might otherwise
    // wait for an event that never comes.
    bool bMet = condition();
    while (!bMet && !deadline.HasPassed()) {
        g_main_context_iteration(nullptr, TRUE);
        bMet = condition();
    }
    // The callback asks to be called again each time, so the timer would outlive the wait if it
    // were not removed.
    g_source_remove(unWaker);
    return bMet;
}

// A page without a title gives an empty string, so waiting for an empty title succeeds at once on
// such a page.
std::string COffscreenPage::GetTitle() const {
    const gchar* pchTitle = webkit_web_view_get_title(m_pPainter->GetView());
    return pchTitle ? pchTitle : "";
}

bool COffscreenPage::WaitForTitle(std::string_view svTitle) {
    const bool bMet = RunUntil([&] { return GetTitle() == svTitle; });
    if (!bMet)
        ADD_FAILURE() << "The title is \"" << GetTitle() << "\", not \"" << svTitle << "\"";
    return bMet;
}

// Turns the asynchronous evaluation into a plain call: the callback fills result through its data
// pointer while RunUntil iterates the loop that delivers it. A script error is a non-fatal test
// failure and leaves the value null, whereas a script that yields undefined gives the text
// "undefined".
std::optional<std::string> COffscreenPage::RunScript(const std::string& sScript) {
    struct Result_t {
        bool bDone = false;
        std::optional<std::string> sValue;
    } result;
    webkit_web_view_evaluate_javascript(
        m_pPainter->GetView(), sScript.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* pView, GAsyncResult* pResult, gpointer pData) {
            auto& result = *static_cast<Result_t*>(pData);
            GError* pError = nullptr;
            if (JSCValue* pValue = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(pView), pResult, &pError)) {
                gchar* pchText = jsc_value_to_string(pValue);
                result.sValue = pchText ? pchText : "";
                g_free(pchText);
                // The finish call hands over a reference to the value, and the text is a separate
                // allocation, so both are released here.
                g_object_unref(pValue);
            } else {
                ADD_FAILURE() << "The script failed: " << (pError ? pError->message : "");
                g_clear_error(&pError);
            }
            result.bDone = true;
        },
        &result);
    if (!RunUntil([&] { return result.bDone; }))
        ADD_FAILURE() << "The script did not end";
    return result.sValue;
}

GtkWidget* COffscreenPage::GetViewWidget() const {
    return GTK_WIDGET(m_pPainter->GetView());
}

Picture_t COffscreenPage::ReadTexture() const {
    gpu::ITexture* pTexture = m_pPainter->GetTexture();
    return pTexture ? ReadPicture(*pTexture) : Picture_t{};
}

} // namespace support
