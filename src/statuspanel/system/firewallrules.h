#pragma once

#include "vrcore/json.h"

#include <cstdint>
#include <string>
#include <string_view>

// The machine's firewall keeps its rules in one file, GetFirewallRulesPath(): a JSON object whose
// "rules" list holds objects with "name", "application" (a program's full path), "protocol",
// "action" and "enabled". Rules are changed only by programs with the administrator's rights.

enum EFirewallProtocol : int32_t {
    FirewallProtocol_Tcp = 6,
    FirewallProtocol_Udp = 17,
    FirewallProtocol_Any = 256,
};

enum EFirewallAction : int32_t {
    FirewallAction_Block = 0,
    FirewallAction_Allow = 1,
};

/// One rule of the list, as it is written there.
Json::Value MakeFirewallRule(const std::string& sName, const std::string& sApplication,
                             EFirewallProtocol eProtocol, EFirewallAction eAction,
                             bool bEnabled = true);

/// GetSystemPath("/etc/lumetra/firewall/rules.json").
std::string GetFirewallRulesPath();

/// One query over the rules: whether an enabled rule of that name, protocol and action names the
/// program, by a path that names the same file. 0, or the errno of a rule list that could not be
/// read (EBADMSG when it does not parse).
int QueryFirewallRules(const std::string& sApplicationPath, std::string_view svRuleName,
                       EFirewallProtocol eProtocol, EFirewallAction eAction, bool& bFound);

/// Whether the firewall lets the server of the folder through, by the rules named "Track Hub":
/// allowed for UDP and TCP, or for any protocol, and blocked for none of them. False on every
/// failure, which it logs.
bool IsTrackHubAllowedThroughFirewall(std::string_view svProgramFolder);
bool IsTrackHubAllowedThroughFirewall(); ///< For this program's own folder.

/// Runs "trackhubhelper" of the folder elevated, which adds the server's rules, and waits for it.
/// True only when it ran and ended with 0; false when it could not be started or the person
/// declined to let it run.
bool RunFirewallHelper(std::string_view svProgramFolder);
bool RunFirewallHelper(); ///< For this program's own folder.
