#include "statuspanel/system/firewallrules.h"

#include "os/files.h"
#include "os/system.h"
#include "vrcore/elevation.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <sys/stat.h>

namespace {

constexpr char k_szTrackHubRuleName[] = "Track Hub";

struct FirewallQuery_t {
    EFirewallAction eAction;
    EFirewallProtocol eProtocol;
};

constexpr std::array k_queries = {
    FirewallQuery_t{FirewallAction_Allow, FirewallProtocol_Udp},
    FirewallQuery_t{FirewallAction_Allow, FirewallProtocol_Tcp},
    FirewallQuery_t{FirewallAction_Allow, FirewallProtocol_Any},
    FirewallQuery_t{FirewallAction_Block, FirewallProtocol_Udp},
    FirewallQuery_t{FirewallAction_Block, FirewallProtocol_Tcp},
    FirewallQuery_t{FirewallAction_Block, FirewallProtocol_Any},
};

/// A program of the folder; nothing when the path would be longer than a path may be.
std::optional<std::string> ProgramPath(std::string_view svFolder, std::string_view svName) {
    std::string sPath = JoinPath(svFolder, svName);
    if (sPath.size() >= PATH_MAX)
        return std::nullopt;
    return sPath;
}

/// Two paths of one file: the same device and inode.
bool IsSameFile(const std::string& sPath, const std::string& sOther) {
    struct stat file {
    }, other{};
    return stat(sPath.c_str(), &file) == 0 && stat(sOther.c_str(), &other) == 0 &&
           file.st_dev == other.st_dev && file.st_ino == other.st_ino;
}

bool NamesApplication(const std::string& sRuleApplication, const std::string& sApplication) {
    return StringEqualsIgnoreCase(sRuleApplication, sApplication) ||
           IsSameFile(sRuleApplication, sApplication);
}

/// The firewall answers when its rule list can be read.
int ReadFirewallRules(Json::Value& rules) {
    EFileReadError eError = EFileReadError::None;
    const auto sText = ReadFileLimited(GetFirewallRulesPath(), k_ulMaxDocumentBytes, &eError);
    if (!sText)
        return eError == EFileReadError::Missing ? ENOENT : EIO;
    Json::Value document;
    std::string sError;
    if (Json_ParseString(*sText, document, &sError) != JsonResult_Ok ||
        !JsonMember(document, "rules").isArray())
        return EBADMSG;
    rules = JsonMember(document, "rules");
    return 0;
}

std::string GetProgramFolder() {
    return StripFilename(GetExecutablePath());
}

} // namespace

Json::Value MakeFirewallRule(const std::string& sName, const std::string& sApplication,
                             EFirewallProtocol eProtocol, EFirewallAction eAction, bool bEnabled) {
    Json::Value rule(Json::objectValue);
    rule["name"] = sName;
    rule["application"] = sApplication;
    rule["protocol"] = eProtocol;
    rule["action"] = eAction;
    rule["enabled"] = bEnabled;
    return rule;
}

std::string GetFirewallRulesPath() {
    return os::GetSystemPath("/etc/lumetra/firewall/rules.json");
}

int QueryFirewallRules(const std::string& sApplicationPath, std::string_view svRuleName,
                       EFirewallProtocol eProtocol, EFirewallAction eAction, bool& bFound) {
    bFound = false;
    Json::Value rules;
    if (const int nResult = ReadFirewallRules(rules))
        return nResult;

    for (const Json::Value& rule : rules) {
        const Json::Value& application = JsonMember(rule, "application");
        const bool bMatches = application.isString() &&
                              JsonMember(rule, "protocol") == Json::Value(eProtocol) &&
                              JsonMember(rule, "action") == Json::Value(eAction) &&
                              JsonMember(rule, "name") == Json::Value(std::string(svRuleName)) &&
                              NamesApplication(application.asString(), sApplicationPath);
        if (bMatches && JsonMember(rule, "enabled") == Json::Value(true))
            bFound = true;
    }
    return 0;
}

bool IsTrackHubAllowedThroughFirewall(std::string_view svProgramFolder) {
    const auto sServer = ProgramPath(svProgramFolder, "trackhub");
    if (!sServer) {
        LogInfo("[FirewallTools] Could not build path to trackhub, is the directory name too "
                "long?\n");
        return false;
    }
    if (Json::Value rules; const int nResult = ReadFirewallRules(rules)) {
        LogInfo("[FirewallTools] Could not initialize firewall: %d\n", nResult);
        return false;
    }

    std::array<bool, k_queries.size()> found{};
    for (size_t unQuery = 0; unQuery < k_queries.size(); ++unQuery) {
        const FirewallQuery_t& query = k_queries[unQuery];
        if (const int nResult = QueryFirewallRules(*sServer, k_szTrackHubRuleName, query.eProtocol,
                                                   query.eAction, found[unQuery])) {
            LogInfo("[FirewallTools] Could not query %s (%d) firewall rules: %d\n",
                    query.eAction == FirewallAction_Allow ? "allow" : "block", query.eAction,
                    nResult);
            return false;
        }
    }
    const auto [bAllowUdp, bAllowTcp, bAllowAny, bBlockUdp, bBlockTcp, bBlockAny] = found;
    return ((bAllowUdp && bAllowTcp) || bAllowAny) && !bBlockUdp && !bBlockTcp && !bBlockAny;
}

bool IsTrackHubAllowedThroughFirewall() {
    return IsTrackHubAllowedThroughFirewall(GetProgramFolder());
}

bool RunFirewallHelper(std::string_view svProgramFolder) {
    const auto sHelper = ProgramPath(svProgramFolder, "trackhubhelper");
    if (!sHelper) {
        LogInfo("[FirewallTools] Could not build path to file, is the directory name too long?\n");
        return false;
    }
    const ElevatedExit_t nExitCode = RunElevatedAndWait(*sHelper);
    if (!nExitCode) {
        LogInfo("[FirewallTools] Calling trackhubhelper failed with error code %d\n",
                nExitCode.Error().Code());
        return false;
    }
    if (*nExitCode != 0) {
        LogInfo("[FirewallTools] trackhubhelper did not add the rules, it ended with %d\n",
                *nExitCode);
        return false;
    }
    return true;
}

bool RunFirewallHelper() {
    return RunFirewallHelper(GetProgramFolder());
}
