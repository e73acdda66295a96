#include "statuspanel/system/firmwaremanifestquery.h"

#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

std::string ValueAsText(const Json::Value& value) {
    return value.isConvertibleTo(Json::stringValue) ? value.asString() : std::string();
}

} // namespace

std::string CFirmwareManifestQuery::HardwareIdKey(uint64_t ulHardwareId) {
    char rchKey[24];
    std::snprintf(rchKey, sizeof(rchKey), "0x%08" PRIx64, ulHardwareId);
    return rchKey;
}

std::optional<Json::Value> CFirmwareManifestQuery::FindValue(const std::string& sKey,
                                                             const std::string& sName) const {
    const Json::Value& manifest = m_manifest.GetManifest();
    if (!m_manifest.IsLoaded() || sKey.empty() || sName.empty() || !manifest.isObject())
        return std::nullopt;

    // An alias chain that comes back to an entry it passed would never end: it is cut after as
    // many steps as there are entries.
    std::string sEntry = sKey;
    for (Json::ArrayIndex unStep = 0; unStep <= manifest.size(); ++unStep) {
        const Json::Value* pEntry = manifest.find(sEntry.data(), sEntry.data() + sEntry.size());
        if (!pEntry || !pEntry->isObject())
            return std::nullopt;
        if (const Json::Value* pValue = pEntry->find(sName.data(), sName.data() + sName.size()))
            return *pValue;
        const Json::Value* pAlias = pEntry->find("Alias", "Alias" + 5);
        if (!pAlias)
            return std::nullopt;
        sEntry = ValueAsText(*pAlias);
    }
    return std::nullopt;
}

std::optional<Json::Value>
CFirmwareManifestQuery::FindValueWithBeta(uint64_t ulHardwareId, const std::string& sName) const {
    const std::string sKey = HardwareIdKey(ulHardwareId);
    if (m_bBetaOverride) {
        if (auto value = FindValue(sKey, sName + "BETA"))
            return value;
    }
    return FindValue(sKey, sName);
}

bool CFirmwareManifestQuery::LookupBool(uint64_t ulHardwareId, const std::string& sName) const {
    const auto value = FindValueWithBeta(ulHardwareId, sName);
    return value && value->isConvertibleTo(Json::booleanValue) && value->asBool();
}

std::string CFirmwareManifestQuery::LookupString(uint64_t ulHardwareId,
                                                 const std::string& sName) const {
    const auto value = FindValueWithBeta(ulHardwareId, sName);
    return value ? ValueAsText(*value) : std::string();
}

uint64_t CFirmwareManifestQuery::LookupNumber(uint64_t ulHardwareId,
                                              const std::string& sName) const {
    const std::string sText = LookupString(ulHardwareId, sName);
    const bool bHexadecimal = sText.size() >= 2 && sText[0] == '0' && (sText[1] | 0x20) == 'x';
    return static_cast<uint64_t>(std::strtoll(sText.c_str(), nullptr, bHexadecimal ? 16 : 10));
}

bool CFirmwareManifestQuery::HasHardwareId(uint64_t ulHardwareId) const {
    return m_manifest.IsLoaded() && ulHardwareId != 0 && m_manifest.GetManifest().isObject() &&
           m_manifest.GetManifest().isMember(HardwareIdKey(ulHardwareId));
}

bool CFirmwareManifestQuery::CanIdentify(uint64_t ulHardwareId) const {
    return LookupBool(ulHardwareId, "CanIdentify");
}

bool CFirmwareManifestQuery::CanUpdateMultiple(uint64_t ulHardwareId) const {
    return LookupBool(ulHardwareId, "CanUpdateMultiple");
}

uint64_t CFirmwareManifestQuery::GetVersion(uint64_t ulHardwareId,
                                            std::string_view svComponent) const {
    return LookupNumber(ulHardwareId, std::string(svComponent) + "Version");
}

std::string CFirmwareManifestQuery::GetString(uint64_t ulHardwareId,
                                              std::string_view svComponent) const {
    return LookupString(ulHardwareId, std::string(svComponent) + "Bin");
}

std::string CFirmwareManifestQuery::GetArgs(uint64_t ulHardwareId,
                                            std::string_view svComponent) const {
    return LookupString(ulHardwareId, std::string(svComponent) + "Args");
}

void CFirmwareManifestQuery::SetBetaOverride(bool bBetaOverride) {
    if (bBetaOverride == m_bBetaOverride)
        return;
    m_bBetaOverride = bBetaOverride;
    LogInfo("Setting firmware manifest beta override: %d\n", bBetaOverride ? 1 : 0);
}

CFirmwareManifestQuery& GetFirmwareManifestQuery() {
    static CFirmwareManifestQuery s_query(*GetFirmwareManifest());
    return s_query;
}
