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

void OnWindowObjectCleared(WebKitScriptWorld* pWorld, WebKitWebPage* pPage, WebKitFrame* pFrame,
                           gpointer) {
    CWebShellRendererHandler::Get().OnContextCreated(pPage, pFrame,
                                                     GlobalContextOf(pFrame, pWorld));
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
