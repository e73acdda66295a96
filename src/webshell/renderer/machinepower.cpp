/*
 * Powers the machine off or restarts it through the login manager on the system D-Bus.
 * RequestMachinePower first asks whether the action is allowed and then requests it, letting the
 * manager consult the person only if the first answer was "challenge". Both steps go through Call,
 * which blocks the calling thread until a reply, an error or the timeout. Every failure ends in a
 * log line and false.
 */
#include "webshell/renderer/machinepower.h"

#include "vrcore/log.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace {

constexpr char k_szLoginManager[] = "org.freedesktop.login1";
constexpr char k_szManagerPath[] = "/org/freedesktop/login1";
constexpr char k_szManagerInterface[] = "org.freedesktop.login1.Manager";
// Long enough for a person to confirm.
constexpr int k_nAnswerTimeoutMs = 120'000;

// Drops only this code's reference; the bus connection from g_bus_get_sync is shared within the
// process.
struct GObjectUnref_t {
    void operator()(gpointer pObject) const { g_object_unref(pObject); }
};
struct GVariantUnref_t {
    void operator()(GVariant* pVariant) const { g_variant_unref(pVariant); }
};
using CVariant = std::unique_ptr<GVariant, GVariantUnref_t>;

struct Action_t {
    const char* pchQuery;  ///< Answers "yes", "challenge", "no" or "na".
    const char* pchMethod; ///< Takes whether the manager may ask the person.
    const char* pchName;
};

// Any value other than PowerOff selects the restart.
constexpr Action_t ActionFor(EMachinePower ePower) {
    return ePower == EMachinePower::PowerOff ? Action_t{"CanPowerOff", "PowerOff", "power off"}
                                             : Action_t{"CanReboot", "Reboot", "restart"};
}

// Returns the reply, or null with sError filled in; sError is untouched on success. A floating
// pArguments, as g_variant_new returns it, is consumed by the call and must not be freed by the
// caller. With a pReplyType, a reply of another shape counts as an error; null accepts any shape.
CVariant Call(GDBusConnection* pBus, const char* pchMethod, GVariant* pArguments,
              const GVariantType* pReplyType, GDBusCallFlags eFlags, std::string& sError) {
    GError* pError = nullptr;
    GVariant* pReply = g_dbus_connection_call_sync(
        pBus, k_szLoginManager, k_szManagerPath, k_szManagerInterface, pchMethod, pArguments,
        pReplyType, eFlags, k_nAnswerTimeoutMs, nullptr, &pError);
    if (pError) {
        sError = pError->message;
        g_error_free(pError);
    }
    return CVariant(pReply);
}

} // namespace

bool RequestMachinePower(EMachinePower ePower) {
    const Action_t action = ActionFor(ePower);
    GError* pError = nullptr;
    std::unique_ptr<GDBusConnection, GObjectUnref_t> pBus(
        g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &pError));
    if (!pBus) {
        LogInfo("Unable to reach the login manager to %s the machine: %s\n", action.pchName,
                pError ? pError->message : "no system bus");
        if (pError)
            g_error_free(pError);
        return false;
    }

    std::string sError;
    const CVariant pAllowed = Call(pBus.get(), action.pchQuery, nullptr, G_VARIANT_TYPE("(s)"),
                                   G_DBUS_CALL_FLAGS_NONE, sError);
    const char* pchAllowed = nullptr;
    // "&s" borrows the text from pAllowed instead of copying it, so the copy in sAllowed is what
    // the code below works with.
    if (pAllowed)
        g_variant_get(pAllowed.get(), "(&s)", &pchAllowed);
    const std::string sAllowed = pchAllowed ? pchAllowed : "";
    // "no", "na", any unknown answer and a failed query, which leaves the text empty, all stop
    // here. The log shows the manager's answer if there was one, else the D-Bus error.
    if (sAllowed != "yes" && sAllowed != "challenge") {
        LogInfo("The login manager does not let this user %s the machine (%s)\n", action.pchName,
                pAllowed ? sAllowed.c_str() : sError.c_str());
        return false;
    }

    // Permission to ask is given twice, in the method's own argument and in the message flag. For
    // "yes" both stay off, so no prompt is requested.
    const bool bAskPerson = sAllowed == "challenge";
    const CVariant pDone = Call(
        pBus.get(), action.pchMethod, g_variant_new("(b)", bAskPerson), nullptr,
        bAskPerson ? G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION : G_DBUS_CALL_FLAGS_NONE,
        sError);
    // A method without return values still replies with an empty tuple, so null means failure
    // only.
    if (!pDone) {
        LogInfo("The login manager refused to %s the machine: %s\n", action.pchName,
                sError.c_str());
        return false;
    }
    LogInfo("Asked the login manager to %s the machine\n", action.pchName);
    return true;
}
