// The desktop's screen saver service, as far as programs holding it off go: it owns its name on
// the session bus that DBUS_SESSION_BUS_ADDRESS names, hands out a cookie for each inhibition and
// takes it back. It prints "ready" once it owns its name, then one line for each change:
//
//     inhibited by APPLICATION: REASON
//     released by APPLICATION
//
// A cookie that it did not hand out is refused, as the desktop's own service refuses it.

#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr char k_szIntrospection[] = R"(<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application_name" direction="in"/>
      <arg type="s" name="reason_for_inhibit" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit"><arg type="u" name="cookie" direction="in"/></method>
  </interface>
</node>)";

struct ScreenSaver_t {
    std::map<uint32_t, std::string> inhibitors; ///< Application names by cookie.
    uint32_t unNextCookie = 1;
    GMainLoop* pLoop = nullptr;
};

void Say(const std::string& sLine) {
    std::printf("%s\n", sLine.c_str());
    std::fflush(stdout);
}

void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                  const gchar* pchMethod, GVariant* pParameters, GDBusMethodInvocation* pInvocation,
                  gpointer pScreenSaver) {
    auto& screenSaver = *static_cast<ScreenSaver_t*>(pScreenSaver);
    if (g_str_equal(pchMethod, "Inhibit")) {
        const gchar* pchApplication = nullptr;
        const gchar* pchReason = nullptr;
        g_variant_get(pParameters, "(&s&s)", &pchApplication, &pchReason);
        const uint32_t unCookie = screenSaver.unNextCookie++;
        screenSaver.inhibitors[unCookie] = pchApplication;
        Say(std::string("inhibited by ") + pchApplication + ": " + pchReason);
        g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(u)", unCookie));
        return;
    }
    uint32_t unCookie = 0;
    g_variant_get(pParameters, "(u)", &unCookie);
    const auto iInhibitor = screenSaver.inhibitors.find(unCookie);
    if (iInhibitor == screenSaver.inhibitors.end()) {
        g_dbus_method_invocation_return_dbus_error(
            pInvocation, "org.freedesktop.DBus.Error.InvalidArgs", "No such inhibition");
        return;
    }
    Say("released by " + iInhibitor->second);
    screenSaver.inhibitors.erase(iInhibitor);
    g_dbus_method_invocation_return_value(pInvocation, nullptr);
}

} // namespace

int main(int argc, char**) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: screensaver\n");
        return 2;
    }
    GError* pError = nullptr;
    GDBusConnection* pBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &pError);
    if (!pBus) {
        std::fprintf(stderr, "screensaver: no session bus: %s\n", pError->message);
        return 1;
    }
    // The bus's end is ours too.
    g_dbus_connection_set_exit_on_close(pBus, TRUE);
    ScreenSaver_t screenSaver;
    GDBusNodeInfo* pNode = g_dbus_node_info_new_for_xml(k_szIntrospection, nullptr);
    static const GDBusInterfaceVTable s_vtable{&OnMethodCall, nullptr, nullptr, {}};
    if (!g_dbus_connection_register_object(pBus, "/org/freedesktop/ScreenSaver",
                                           pNode->interfaces[0], &s_vtable, &screenSaver, nullptr,
                                           &pError)) {
        std::fprintf(stderr, "screensaver: %s\n", pError->message);
        return 1;
    }
    screenSaver.pLoop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(
        pBus, "org.freedesktop.ScreenSaver", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        +[](GDBusConnection*, const gchar*, gpointer) { Say("ready"); },
        +[](GDBusConnection*, const gchar*, gpointer pScreenSaver) {
            std::fprintf(stderr, "screensaver: the name is taken\n");
            g_main_loop_quit(static_cast<ScreenSaver_t*>(pScreenSaver)->pLoop);
        },
        &screenSaver, nullptr);
    g_main_loop_run(screenSaver.pLoop);
    return 1;
}
