// The firewall's helper that lets the server through, run with the administrator's rights: it
// replaces the rules named "Track Hub" for the "trackhub" beside it with enabled rules that allow
// TCP and UDP, in the machine's firewall rule list. It ends with 0 once they are saved, and with 1
// when the list cannot be read or written, or while TRACKHUBHELPER_FAIL is set, which changes
// nothing.

#include "statuspanel/system/firewallrules.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char k_szRuleName[] = "Track Hub";

bool IsServerRule(const Json::Value& rule, const std::string& sServer) {
    return JsonMember(rule, "name") == Json::Value(k_szRuleName) &&
           JsonMember(rule, "application") == Json::Value(sServer);
}

} // namespace

int main() {
    if (std::getenv("TRACKHUBHELPER_FAIL")) {
        std::fprintf(stderr, "trackhubhelper: told to fail\n");
        return 1;
    }
    const std::string sList = GetFirewallRulesPath();
    Json::Value document(Json::objectValue);
    const EJsonResult eResult = Json_ReadFile(sList, document);
    if (eResult == JsonResult_ParseError || !document.isObject() ||
        (JsonHasMember(document, "rules") && !JsonMember(document, "rules").isArray())) {
        std::fprintf(stderr, "trackhubhelper: the rule list %s is damaged\n", sList.c_str());
        return 1;
    }

    const std::string sServer = JoinPath(StripFilename(GetExecutablePath()), "trackhub");
    Json::Value rules(Json::arrayValue);
    for (const Json::Value& rule : JsonMember(document, "rules")) {
        if (!IsServerRule(rule, sServer))
            rules.append(rule);
    }
    rules.append(
        MakeFirewallRule(k_szRuleName, sServer, FirewallProtocol_Tcp, FirewallAction_Allow));
    rules.append(
        MakeFirewallRule(k_szRuleName, sServer, FirewallProtocol_Udp, FirewallAction_Allow));
    document["rules"] = std::move(rules);

    std::string sReason;
    if (!Json_WriteFile(sList, document, &sReason)) {
        std::fprintf(stderr, "trackhubhelper: %s could not be written: %s\n", sList.c_str(),
                     sReason.c_str());
        return 1;
    }
    return 0;
}
