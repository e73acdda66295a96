// The desktop's screen saver service, as far as programs holding it off go: it owns its name on
// the session bus that DBUS_SESSION_BUS_ADDRESS names, hands out a cookie for each inhibition and
// takes it back. It prints "ready" once it owns its name, then one line for each change:
//
//     inhibited by APPLICATION: REASON
//     released by APPLICATION
//
// A cookie that it did not hand out is refused, as the desktop's own service refuses it.

#include "busservice/busservice.h"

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
    ScreenSaver_t screenSaver;
    return ServeOnBus({.pchProgram = "screensaver",
                       .eBus = G_BUS_TYPE_SESSION,
                       .pchBusName = "org.freedesktop.ScreenSaver",
                       .pchPath = "/org/freedesktop/ScreenSaver",
                       .pchIntrospection = k_szIntrospection,
                       .pfnMethodCall = &OnMethodCall,
                       .pContext = &screenSaver});
}
