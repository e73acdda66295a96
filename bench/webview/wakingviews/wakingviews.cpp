#include <webkit2/webkit-web-extension.h>

// As often as the web helper's resting page frame wakes each web process, with nothing to do.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_timeout_add(
        250, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
}
