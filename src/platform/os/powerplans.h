#pragma once

#include "os/error.h"

#include <string>
#include <vector>

namespace os {

// The machine's power plans: each a set of power settings named by a GUID in braces, one of them
// in force. The store is one text file, GetPowerPlanStorePath():
//
//     active {8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C}
//     plan {8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C} High performance
//     policy locked
//
// "policy locked" says that the administrator's policy keeps the plan from being changed.

struct PowerPlan_t {
    std::string sGuid; ///< As in the store, compared without regard to case.
    std::string sName;
};

/// GetSystemPath("/var/lib/lumetra/powerplans").
std::string GetPowerPlanStorePath();

/// In the order of the store.
CResult<std::vector<PowerPlan_t>> ListPowerPlans();

/// ENOENT when the store names no plan in force.
CResult<std::string> GetActivePowerPlan();

/// ENOENT for a plan that the store does not have, EACCES while the policy is locked.
CStatus SetActivePowerPlan(const std::string& sGuid);

} // namespace os
