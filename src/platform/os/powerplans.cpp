/*
 * Reads and changes the machine's power plans, which are held in one text file. Listing, querying
 * and setting each parse the whole file afresh through ReadStore, so nothing is cached between
 * calls. A change rebuilds the text from the lines that were read, unknown ones included, and
 * hands it to ReplaceFile as a whole.
 */
#include "os/powerplans.h"

#include "os/files.h"
#include "os/system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <strings.h>

namespace os {
namespace {

constexpr std::string_view k_svActive = "active ";
constexpr std::string_view k_svPlan = "plan ";
constexpr std::string_view k_svLockedPolicy = "policy locked";

struct PowerPlanStore_t {
    std::vector<std::string> lines; ///< Kept as they are when the store is written back.
    std::vector<PowerPlan_t> plans;
    std::string sActive;
    bool bLocked = false;
};

bool IsSameGuid(const std::string& sGuid, const std::string& sOther) {
    return strcasecmp(sGuid.c_str(), sOther.c_str()) == 0;
}

CResult<PowerPlanStore_t> ReadStore() {
    const auto sText = ReadFile(GetPowerPlanStorePath(), k_ulMaxSmallFileBytes);
    if (!sText)
        return sText.Error();
    PowerPlanStore_t store;
    std::istringstream lines(*sText);
    for (std::string sLine; std::getline(lines, sLine);) {
        if (sLine.starts_with(k_svActive)) {
            // With several such lines the last one wins; SetActivePowerPlan drops them all and
            // writes a single one.
            store.sActive = sLine.substr(k_svActive.size());
        } else if (sLine.starts_with(k_svPlan)) {
            const std::string sRest = sLine.substr(k_svPlan.size());
            const size_t unBlank = sRest.find(' ');
            // Only the first blank splits: "{G} High performance" gives the GUID "{G}" and the
            // name "High performance". Without a blank the whole rest is the GUID and the name is
            // empty.
            store.plans.push_back({sRest.substr(0, unBlank), unBlank == std::string::npos
                                                                 ? std::string()
                                                                 : sRest.substr(unBlank + 1)});
        } else if (sLine == k_svLockedPolicy) {
            store.bLocked = true;
        }
        // Moved last, because the branches above still read the line.
        store.lines.push_back(std::move(sLine));
    }
    return store;
}

} // namespace

std::string GetPowerPlanStorePath() {
    return GetSystemPath("/var/lib/lumetra/powerplans");
}

CResult<std::vector<PowerPlan_t>> ListPowerPlans() {
    auto store = ReadStore();
    if (!store)
        return store.Error();
    return std::move(store->plans);
}

CResult<std::string> GetActivePowerPlan() {
    auto store = ReadStore();
    if (!store)
        return store.Error();
    if (store->sActive.empty())
        return CError(ENOENT);
    return std::move(store->sActive);
}

CStatus SetActivePowerPlan(const std::string& sGuid) {
    auto store = ReadStore();
    if (!store)
        return store.Error();
    // Checked before the plan is looked up, so a locked store answers EACCES even for an unknown
    // GUID.
    if (store->bLocked)
        return CError(EACCES);
    if (std::ranges::none_of(
            store->plans, [&](const PowerPlan_t& plan) { return IsSameGuid(plan.sGuid, sGuid); }))
        return CError(ENOENT);

    std::string sText = std::string(k_svActive) + sGuid + "\n";
    for (const std::string& sLine : store->lines) {
        if (!sLine.starts_with(k_svActive))
            sText += sLine + "\n";
    }
    return ReplaceFile(GetPowerPlanStorePath(), sText);
}

} // namespace os
