// The machine's login manager, as far as powering the machine off and restarting it goes: it owns
// its name on the system bus that DBUS_SYSTEM_BUS_ADDRESS names, answers whether this user may
// power off or restart, and writes each request that it carries out to a file in place of doing
// it. It prints "ready" once it owns its name.
//
//     logind --record FILE [--allow yes|challenge|no]
//
// "yes" carries out every request; "challenge" only those that allow it to ask a person, as the
// person is taken to confirm; "no" refuses them all.

#include "busservice/busservice.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr char k_szIntrospection[] = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="CanPowerOff"><arg type="s" direction="out"/></method>
    <method name="CanReboot"><arg type="s" direction="out"/></method>
    <method name="PowerOff"><arg type="b" name="interactive" direction="in"/></method>
    <method name="Reboot"><arg type="b" name="interactive" direction="in"/></method>
  </interface>
</node>)";

struct LoginManager_t {
    std::string sRecordPath;
    std::string sAllowed = "yes";
};

/// Refused, or carried out and written down.
void Carry(const LoginManager_t& manager, GDBusMethodInvocation* pInvocation, const char* pchAction,
           GVariant* pParameters) {
    gboolean bInteractive = FALSE;
    g_variant_get(pParameters, "(b)", &bInteractive);
    const bool bMayAsk =
        bInteractive &&
        (g_dbus_message_get_flags(g_dbus_method_invocation_get_message(pInvocation)) &
         G_DBUS_MESSAGE_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION);
    if (manager.sAllowed == "no" || (manager.sAllowed == "challenge" && !bMayAsk)) {
        g_dbus_method_invocation_return_dbus_error(
            pInvocation,
            manager.sAllowed == "no"
                ? "org.freedesktop.DBus.Error.AccessDenied"
                : "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
            "Not allowed for this user");
        return;
    }
    std::ofstream(manager.sRecordPath, std::ios::app)
        << pchAction << " interactive=" << (bInteractive ? "true" : "false") << '\n';
    g_dbus_method_invocation_return_value(pInvocation, nullptr);
}

void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                  const gchar* pchMethod, GVariant* pParameters, GDBusMethodInvocation* pInvocation,
                  gpointer pManager) {
    const auto& manager = *static_cast<const LoginManager_t*>(pManager);
    const std::string_view svMethod = pchMethod;
    if (svMethod == "CanPowerOff" || svMethod == "CanReboot")
        g_dbus_method_invocation_return_value(pInvocation,
                                              g_variant_new("(s)", manager.sAllowed.c_str()));
    else
        Carry(manager, pInvocation, pchMethod, pParameters);
}

bool ReadArguments(int argc, char** argv, LoginManager_t& manager) {
    for (int nArgument = 1; nArgument + 1 < argc; nArgument += 2) {
        const std::string_view svOption = argv[nArgument];
        if (svOption == "--record")
            manager.sRecordPath = argv[nArgument + 1];
        else if (svOption == "--allow")
            manager.sAllowed = argv[nArgument + 1];
        else
            return false;
    }
    return !manager.sRecordPath.empty() &&
           (manager.sAllowed == "yes" || manager.sAllowed == "challenge" ||
            manager.sAllowed == "no");
}

} // namespace

int main(int argc, char** argv) {
    LoginManager_t manager;
    if (argc % 2 == 0 || !ReadArguments(argc, argv, manager)) {
        std::fprintf(stderr, "usage: logind --record FILE [--allow yes|challenge|no]\n");
        return 2;
    }
    return ServeOnBus({.pchProgram = "logind",
                       .eBus = G_BUS_TYPE_SYSTEM,
                       .pchBusName = "org.freedesktop.login1",
                       .pchPath = "/org/freedesktop/login1",
                       .pchIntrospection = k_szIntrospection,
                       .pfnMethodCall = &OnMethodCall,
                       .pContext = &manager});
}
