#include "bridgebrowser.h"

#include "support/privatefolders.h"
#include "support/waitfor.h"
#include "vrcommon/sharedstate/webhelperstate.h"
#include "webshell/common/webmessages.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace support {

namespace {

constexpr char k_szMainPage[] = R"(<!doctype html>
<html><head><title>bridge</title></head>
<body><input id="field" type="text"><input id="upper" type="TEXT"><input id="plain">
<textarea id="area"></textarea><div id="box" tabindex="0">box</div>
<div id="edit" contenteditable tabindex="0">edit</div>
<iframe id="inner" src="/frame.html"></iframe></body></html>)";

constexpr char k_szFramePage[] = R"(<!doctype html><html><body>inner</body></html>)";

void ServePage(SoupServer*, SoupServerMessage* pMessage, const char* pchPath, GHashTable*,
               gpointer pSecrets) {
    const char* pchSecret = soup_message_headers_get_one(
        soup_server_message_get_request_headers(pMessage), "x-lumetra-secret");
    static_cast<std::vector<std::string>*>(pSecrets)->push_back(pchSecret ? pchSecret : "");
    soup_message_headers_replace(soup_server_message_get_response_headers(pMessage),
                                 "Access-Control-Allow-Origin", "*");
    const std::string_view svPath = pchPath;
    const char* pchBody = svPath == "/frame.html"   ? k_szFramePage
                          : svPath == "/index.html" ? k_szMainPage
                                                    : nullptr;
    if (!pchBody) {
        soup_server_message_set_status(pMessage, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }
    soup_server_message_set_status(pMessage, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(pMessage, "text/html", SOUP_MEMORY_STATIC, pchBody,
                                     strlen(pchBody));
}

struct PageServer_t {
    PageServer_t() : pServer(soup_server_new(nullptr, nullptr)) {
        soup_server_add_handler(pServer, nullptr, &ServePage, &secrets, nullptr);
        GError* pError = nullptr;
        if (!soup_server_listen_local(pServer, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &pError))
            throw std::runtime_error(pError->message);
        GSList* pUris = soup_server_get_uris(pServer);
        unPort = static_cast<uint16_t>(g_uri_get_port(static_cast<GUri*>(pUris->data)));
        g_slist_free_full(pUris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~PageServer_t() { g_object_unref(pServer); }

    SoupServer* pServer;
    uint16_t unPort = 0;
    std::vector<std::string> secrets; ///< Of each request, in order; empty for none.
};

/// Runs the main loop's pending work until the condition holds.
template <class Condition>
bool PumpUntil(Condition&& condition) {
    return WaitFor([&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return condition();
    });
}

} // namespace

struct CBridgeBrowser::Browser_t {
    PageServer_t webInterface;
    PageServer_t other;
    WebKitWebContext* pContext = nullptr;
    GtkWidget* pWindow = nullptr;
    WebKitWebView* pView = nullptr;
    int32_t nBrowserId = WebHelperRow_t::k_nNoBrowser;
    std::vector<std::string> messagesFromPage;
    CSharedBlock<VRWebHelperState_t> state;
};

CBridgeBrowser::CBridgeBrowser() {
    gtk_init(nullptr, nullptr);
    m_pBrowser = std::make_unique<Browser_t>();
    m_pBrowser->pContext = webkit_web_context_new();
    webkit_web_context_set_web_extensions_directory(
        m_pBrowser->pContext, RuntimePath("bin/linux64/webextensions").c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        m_pBrowser->pContext, g_variant_new("(q)", m_pBrowser->webInterface.unPort));
    webkit_web_context_set_cache_model(m_pBrowser->pContext, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

CBridgeBrowser::~CBridgeBrowser() {
    if (m_pBrowser->pWindow)
        gtk_widget_destroy(m_pBrowser->pWindow);
    g_object_unref(m_pBrowser->pContext);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

uint16_t CBridgeBrowser::WebInterfacePort() const {
    return m_pBrowser->webInterface.unPort;
}

uint16_t CBridgeBrowser::OtherPort() const {
    return m_pBrowser->other.unPort;
}

void CBridgeBrowser::StopWebInterface() {
    soup_server_disconnect(m_pBrowser->webInterface.pServer);
}

std::vector<std::string> CBridgeBrowser::SecretsSent(bool bWebInterface) const {
    return bWebInterface ? m_pBrowser->webInterface.secrets : m_pBrowser->other.secrets;
}

bool CBridgeBrowser::OpenPage(const std::string& sPath, bool bWebInterface,
                              const std::string& sOverlayKey) {
    Browser_t& browser = *m_pBrowser;
    if (!browser.state.IsValid() && !browser.state.Init())
        return false;
    browser.pView = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", browser.pContext, nullptr));
    browser.pWindow = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(browser.pWindow), 800, 600);
    gtk_container_add(GTK_CONTAINER(browser.pWindow), GTK_WIDGET(browser.pView));
    gtk_widget_show_all(browser.pWindow);
    g_signal_connect(
        browser.pView, "user-message-received",
        G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* pMessage, gpointer pList) {
            GVariant* pParameters = webkit_user_message_get_parameters(pMessage);
            gchar* pchParameters = pParameters ? g_variant_print(pParameters, FALSE) : g_strdup("");
            static_cast<std::vector<std::string>*>(pList)->push_back(
                std::string(webkit_user_message_get_name(pMessage)) + " " + pchParameters);
            g_free(pchParameters);
            return TRUE;
        }),
        &browser.messagesFromPage);

    // As the browser does: the row is there before the page loads, or the page gets no bridge.
    browser.nBrowserId =
        webmessages::BrowserIdFromPageId(webkit_web_view_get_page_id(browser.pView));
    {
        auto state = browser.state.Lock();
        WebHelperRow_t* pRow = state->AddRow(browser.nBrowserId);
        if (!pRow)
            return false;
        SetRowName(*pRow, "bridgetest");
        SetRowTitle(*pRow, "Loading (bridgetest)");
        SetRowOverlayKey(*pRow, sOverlayKey);
    }
    const uint16_t unPort = bWebInterface ? browser.webInterface.unPort : browser.other.unPort;
    const std::string sUri = "http://127.0.0.1:" + std::to_string(unPort) + sPath;
    webkit_web_view_load_uri(browser.pView, sUri.c_str());
    return PumpUntil([&] {
        return !webkit_web_view_is_loading(browser.pView) &&
               webkit_web_view_get_estimated_load_progress(browser.pView) >= 1.0;
    });
}

bool CBridgeBrowser::WaitWhileRunning(const std::function<bool()>& condition) {
    return PumpUntil(condition);
}

void CBridgeBrowser::SendToPage(const char* pchName, GVariant* pParameters) {
    webkit_web_view_send_message_to_page(m_pBrowser->pView,
                                         webkit_user_message_new(pchName, pParameters), nullptr,
                                         nullptr, nullptr);
}

std::vector<std::string> CBridgeBrowser::MessagesFromPage() const {
    return m_pBrowser->messagesFromPage;
}

std::string CBridgeBrowser::Run(const std::string& sBody) {
    const std::string sScript = "try { return JSON.stringify(await (async () => { " + sBody +
                                " })()); } catch (e) { return 'threw ' + (e instanceof Error ? "
                                "e.message : JSON.stringify(e)); }";
    struct Answer_t {
        bool bDone = false;
        std::string sText;
    } answer;
    webkit_web_view_call_async_javascript_function(
        m_pBrowser->pView, sScript.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* pView, GAsyncResult* pResult, gpointer pAnswer) {
            auto& answer = *static_cast<Answer_t*>(pAnswer);
            GError* pError = nullptr;
            JSCValue* pValue = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(pView), pResult, &pError);
            if (pValue) {
                char* pchText = jsc_value_to_string(pValue);
                answer.sText = pchText;
                g_free(pchText);
                g_object_unref(pValue);
            } else {
                answer.sText = std::string("script failed: ") + pError->message;
                g_error_free(pError);
            }
            answer.bDone = true;
        },
        &answer);
    if (!PumpUntil([&] { return answer.bDone; }))
        return "no answer";
    return answer.sText;
}

std::string CBridgeBrowser::RunUntil(const std::string& sBody, const std::string& sWanted) {
    std::string sAnswer;
    PumpUntil([&] { return (sAnswer = Run(sBody)) == sWanted; });
    return sAnswer;
}

} // namespace support
