// The web helper's web-process extension: WebKit loads it into every web process of the web
// helper, and it gives the web interface's pages the ZAZAVO bridge to the runtime.

#include "webshell/renderer/webshellrendererhandler.h"

#include <webkit2/webkit-web-extension.h>

namespace {

WebKitScriptWorld* g_pFocusWorld = nullptr;

JSGlobalContextRef GlobalContextOf(WebKitFrame* pFrame, WebKitScriptWorld* pWorld) {
    // The C interface of JavaScriptCore hands a function its `this`, which the bridge dispatches
    // by; WebKit only marks this way to it as old.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return webkit_frame_get_javascript_context_for_script_world(pFrame, pWorld);
#pragma GCC diagnostic pop
}

/// The focus listener lives in a script world of its own, where pages cannot see or replace it.
constexpr char k_szFocusListener[] = R"(
(() => {
    const report = (node) => __lumetraFocusChanged(node ? node.tagName : null,
        node && node.getAttribute ? node.getAttribute("type") : null,
        !!(node && node.hasAttribute && node.hasAttribute("contenteditable")));
    document.addEventListener("focusin", (event) => report(event.target), true);
    document.addEventListener("focusout", (event) => {
        if (!event.relatedTarget)
            report(null);
    }, true);
})();
)";

JSValueRef OnFocusChanged(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t unArgumentCount,
                          const JSValueRef arguments[], JSValueRef*) {
    std::optional<FocusedNode_t> node;
    if (unArgumentCount == 3 && JSValueIsString(ctx, arguments[0])) {
        node.emplace();
        node->sTagName = js::ToString(ctx, arguments[0]);
        if (JSValueIsString(ctx, arguments[1]))
            node->sTypeAttribute = js::ToString(ctx, arguments[1]);
        node->bContentEditable = JSValueToBoolean(ctx, arguments[2]);
    }
    CWebShellRendererHandler::Get().OnFocusedNodeChanged(nullptr, node);
    return JSValueMakeUndefined(ctx);
}

/// A WebSocket's opening request passes no hook of the engine's, as a page's other requests
/// pass "send-request": the page's own constructor asks first, and one that may not reach its
/// address gets a socket that fails as one whose server is gone, so that the page tries again as
/// it would then. The check is handed in, never left where the page's scripts could call it.
constexpr char k_szWebSocketCheck[] = R"(
((mayReach) => {
    const NativeWebSocket = window.WebSocket;
    const FailedSocket = (url) => {
        const socket = new EventTarget();
        const closed = () => {
            throw new DOMException("The socket is closed", "InvalidStateError");
        };
        Object.defineProperties(socket, {
            url: {value: url}, readyState: {value: NativeWebSocket.CLOSED},
            bufferedAmount: {value: 0}, protocol: {value: ""}, extensions: {value: ""},
            send: {value: closed}, close: {value: () => {}},
        });
        Object.assign(socket, {binaryType: "blob", onopen: null, onmessage: null, onerror: null,
                               onclose: null});
        setTimeout(() => {
            for (const event of [new Event("error"),
                                 new CloseEvent("close", {code: 1006, wasClean: false})]) {
                socket.dispatchEvent(event);
                socket[`on${event.type}`]?.call(socket, event);
            }
        });
        return socket;
    };
    class WebSocket extends NativeWebSocket {
        constructor(url, protocols) {
            const address = new URL(url, location.href);
            if (!mayReach(address.href.replace(/^ws(s?):/i, "http$1:")))
                return FailedSocket(address.href);
            super(url, protocols);
        }
    }
    window.WebSocket = WebSocket;
})
)";

JSValueRef OnMayReach(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t unArgumentCount,
                      const JSValueRef arguments[], JSValueRef*) {
    const bool bMayReach =
        unArgumentCount == 1 && JSValueIsString(ctx, arguments[0]) &&
        CWebShellRendererHandler::Get().MayReach(js::ToString(ctx, arguments[0]));
    return JSValueMakeBoolean(ctx, bMayReach);
}

void InstallWebSocketCheck(JSGlobalContextRef ctx) {
    const JSValueRef install = js::Evaluate(ctx, k_szWebSocketCheck, "websocket check", 1);
    if (!js::IsFunction(ctx, install))
        return;
    const JSValueRef check = JSObjectMakeFunctionWithCallback(ctx, nullptr, &OnMayReach);
    JSObjectCallAsFunction(ctx, js::AsObject(ctx, install), nullptr, 1, &check, nullptr);
}

void OnWindowObjectCleared(WebKitScriptWorld* pWorld, WebKitWebPage* pPage, WebKitFrame* pFrame,
                           gpointer) {
    JSGlobalContextRef ctx = GlobalContextOf(pFrame, pWorld);
    InstallWebSocketCheck(ctx);
    CWebShellRendererHandler::Get().OnContextCreated(pPage, pFrame, ctx);
}

void OnFocusWorldCleared(WebKitScriptWorld* pWorld, WebKitWebPage*, WebKitFrame* pFrame, gpointer) {
    if (!webkit_frame_is_main_frame(pFrame))
        return;
    JSGlobalContextRef ctx = GlobalContextOf(pFrame, pWorld);
    JSStringRef name = JSStringCreateWithUTF8CString("__lumetraFocusChanged");
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name,
                        JSObjectMakeFunctionWithCallback(ctx, name, &OnFocusChanged),
                        kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete, nullptr);
    JSStringRelease(name);
    js::Evaluate(ctx, k_szFocusListener, "focus listener", 1);
}

} // namespace

/// Initialisation data from the browser process: the web interface's port, "(q)".
extern "C" __attribute__((visibility("default"))) void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* pExtension,
                                               const GVariant* pUserData) {
    CWebShellRendererHandler& handler = CWebShellRendererHandler::Get();
    if (pUserData &&
        g_variant_is_of_type(const_cast<GVariant*>(pUserData), G_VARIANT_TYPE("(q)"))) {
        guint16 unPort = 0;
        g_variant_get(const_cast<GVariant*>(pUserData), "(q)", &unPort);
        handler.SetWebInterfacePort(unPort);
    }
    g_signal_connect(pExtension, "page-created",
                     G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* pPage, gpointer) {
                         CWebShellRendererHandler::Get().OnPageCreated(pPage);
                     }),
                     nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(&OnWindowObjectCleared), nullptr);
    g_pFocusWorld = webkit_script_world_new_with_name("lumetra-focus");
    g_signal_connect(g_pFocusWorld, "window-object-cleared", G_CALLBACK(&OnFocusWorldCleared),
                     nullptr);
}
