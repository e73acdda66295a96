#include "vrcommon/settings/settingsmanager.h"

#include "vrcommon/names/enumnames.h"
#include "vrcommon/settings/settingssections.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace {

void Report(vr::EVRSettingsError* peError, vr::EVRSettingsError eError) {
    if (peError)
        *peError = eError;
}

CSettingValue ValueOrUnset(const CSettingValue* pValue, vr::EVRSettingsError* peError) {
    Report(peError,
           pValue ? vr::VRSettingsError_None : vr::VRSettingsError_UnsetSettingHasNoDefault);
    return pValue ? *pValue : CSettingValue();
}

} // namespace

vr::EVRSettingsError CSettingsManager::Init(std::span<const SettingsDriver_t> drivers,
                                            bool bSharedChangeCounts) {
    std::string sRuntimePath;
    std::string sConfigPath;
    if (!PathRegistry_GetPaths(&sRuntimePath, &sConfigPath, nullptr) || sConfigPath.empty()) {
        LogInfo("[Settings] Unable to read path registry...\n");
        return vr::VRSettingsError_ReadFailed;
    }
    if (bSharedChangeCounts && !m_state.Init()) {
        LogWithLevel(LogLevel_Error, "[Settings] Unable to open the block of change counts\n");
        return vr::VRSettingsError_IPCFailed;
    }

    const std::string sFileName = GetSettingsFileName();
    const std::string sPath =
        IsAbsolutePath(sFileName) ? sFileName : JoinPath(sConfigPath, sFileName);
    {
        std::scoped_lock lock(m_fileMutex, m_mutex);
        m_defaults = LoadDefaultSettings(sRuntimePath, drivers);
        m_user = m_userFile.Load(sPath);
        m_overwrites = LoadOverwriteSettings(sConfigPath);
    }
    LogInfo("[Settings] Using %s\n", sPath.c_str());

    // Clients that outlived an earlier server kept the block, and its answers.
    RaiseChangeCounts(SectionSet_t().set());
    return vr::VRSettingsError_None;
}

std::set<vr::EVREventType> CSettingsManager::RunFrame() {
    std::unique_lock lock(m_mutex);
    const SectionSet_t sections = std::exchange(m_changedSections, {});
    std::set<vr::EVREventType> events = std::exchange(m_pendingEvents, {});
    lock.unlock();

    if (sections.any())
        RaiseChangeCounts(sections);
    return events;
}

bool CSettingsManager::Save(const CSettingsLayer& values) {
    std::string sReason;
    const bool bSaved = m_userFile.Save(values, &sReason);
    // One line for a file that stays unwritable, however often it is asked to change.
    if (!bSaved && !m_bLastSaveFailed) {
        LogWithLevel(LogLevel_Error, "[Settings] Save Json Settings to %s: FAILED: %s\n",
                     m_userFile.GetPath().c_str(), sReason.c_str());
    }
    m_bLastSaveFailed = !bSaved;
    return bSaved;
}

uint32_t CSettingsManager::GetSectionChangeCount(std::string_view svSection) const {
    const SettingsState_t* pState = m_state.GetUnlocked();
    return pState ? pState->GetChangeCount(svSection) : 0;
}

void CSettingsManager::RaiseChangeCounts(const SectionSet_t& sections) {
    const auto state = m_state.Lock();
    for (size_t unId = 0; state && unId < sections.size(); ++unId) {
        if (sections[unId])
            ++std::atomic_ref(state->changeCounts[unId]);
    }
}

const CSettingValue* CSettingsManager::FindValue(std::string_view svSection,
                                                 std::string_view svKey) const {
    for (const CSettingsLayer* pLayer : {&m_overwrites, &m_user, &m_defaults}) {
        if (const CSettingValue* pValue = pLayer->Find(svSection, svKey))
            return pValue;
    }
    return nullptr;
}

const CSettingValue* CSettingsManager::FindNumber(std::string_view svSection,
                                                  std::string_view svKey) {
    const CSettingValue* pValue = FindValue(svSection, svKey);
    if (!pValue || pValue->HasNumber())
        return pValue;
    const std::string sSetting =
        FormatString("%.*s/%.*s", static_cast<int>(svSection.size()), svSection.data(),
                     static_cast<int>(svKey.size()), svKey.data());
    if (m_reportedTexts.insert(sSetting + "=" + pValue->GetString()).second) {
        LogWithLevel(LogLevel_Warning,
                     "[Settings] %s is \"%s\", which is no number: it reads as its default\n",
                     sSetting.c_str(), pValue->GetString().c_str());
    }
    const CSettingValue* pDefault = m_defaults.Find(svSection, svKey);
    return pDefault && pDefault->HasNumber() ? pDefault : nullptr;
}

std::vector<std::string> CSettingsManager::GetKeys(std::string_view svSection) const {
    std::set<std::string, LessIgnoreCase_t> keys;
    for (const CSettingsLayer* pLayer : {&m_defaults, &m_user, &m_overwrites}) {
        for (std::string& sKey : pLayer->GetKeys(svSection))
            keys.insert(std::move(sKey));
    }
    return {keys.begin(), keys.end()};
}

vr::EVRSettingsError CSettingsManager::ReplaceUserValues(std::string_view svSection,
                                                         std::optional<std::string_view> svKey,
                                                         const CSettingValue* pValue) {
    std::scoped_lock fileLock(m_fileMutex);
    std::unique_lock lock(m_mutex);
    const std::vector<std::string> keys =
        svKey ? std::vector<std::string>{std::string(*svKey)} : GetKeys(svSection);
    CSettingsLayer user = m_user;
    std::vector<bool> userChanged;
    for (const std::string& sKey : keys) {
        const CSettingValue* pDefault = m_defaults.Find(svSection, sKey);
        const bool bUserValue = pValue && !(pDefault && pValue->ReadsAs(*pDefault));
        userChanged.push_back(bUserValue ? user.Set(svSection, sKey, *pValue)
                                         : user.Remove(svSection, sKey));
    }
    if (std::ranges::find(userChanged, true) != userChanged.end()) {
        // Readers go on meanwhile, with the values that are on the disk.
        lock.unlock();
        if (!Save(user))
            return vr::VRSettingsError_WriteFailed;
        lock.lock();
        m_user = std::move(user);
    }
    // The overwrite file is read at every start, and holds until a setting is changed.
    for (size_t unKey = 0; unKey < keys.size(); ++unKey) {
        if (m_overwrites.Remove(svSection, keys[unKey]) || userChanged[unKey])
            NoteSettingChanged(svSection, keys[unKey]);
    }
    return vr::VRSettingsError_None;
}

void CSettingsManager::NoteSettingChanged(std::string_view svSection, std::string_view svKey) {
    m_changedSections.set(GetSettingsSectionId(svSection));
    CollectSettingChangeEvents(svSection, svKey, m_pendingEvents);
}

CSettingValue CSettingsManager::GetValue(std::string_view svSection, std::string_view svKey,
                                         vr::EVRSettingsError* peError) const {
    std::scoped_lock lock(m_mutex);
    return ValueOrUnset(FindValue(svSection, svKey), peError);
}

vr::EVRSettingsError CSettingsManager::SetValue(std::string_view svSection, std::string_view svKey,
                                                const CSettingValue& value) {
    // JSON has no form for these numbers: one of them would cost the user the whole file.
    const bool bStorable =
        value.GetType() != ESettingType::Number || std::isfinite(value.GetNumber());
    if (svSection.empty() || svKey.empty() || !bStorable)
        return vr::VRSettingsError_WriteFailed;

    return ReplaceUserValues(svSection, svKey, &value);
}

std::string CSettingsManager::GetStringValue(std::string_view svSection, std::string_view svKey,
                                             vr::EVRSettingsError* peError) const {
    return GetValue(svSection, svKey, peError).GetString();
}

CSettingValue CSettingsManager::GetDefaultValue(std::string_view svSection, std::string_view svKey,
                                                vr::EVRSettingsError* peError) const {
    std::scoped_lock lock(m_mutex);
    return ValueOrUnset(m_defaults.Find(svSection, svKey), peError);
}

bool CSettingsManager::GetDefaultBool(std::string_view svSection, std::string_view svKey,
                                      vr::EVRSettingsError* peError) const {
    return GetDefaultValue(svSection, svKey, peError).GetBool();
}

const char* CSettingsManager::GetSettingsErrorName(vr::EVRSettingsError eError) {
    return EVRSettingsErrorToString(eError);
}

void CSettingsManager::SetBool(const char* pchSection, const char* pchKey, bool bValue,
                               vr::EVRSettingsError* peError) {
    Report(peError,
           SetValue(EmptyIfNull(pchSection), EmptyIfNull(pchKey), CSettingValue::FromBool(bValue)));
}

void CSettingsManager::SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                                vr::EVRSettingsError* peError) {
    SetNumeric(pchSection, pchKey, nValue, peError);
}

void CSettingsManager::SetFloat(const char* pchSection, const char* pchKey, float flValue,
                                vr::EVRSettingsError* peError) {
    SetNumeric(pchSection, pchKey, flValue, peError);
}

void CSettingsManager::SetNumeric(const char* pchSection, const char* pchKey, double flValue,
                                  vr::EVRSettingsError* peError) {
    Report(peError, SetValue(EmptyIfNull(pchSection), EmptyIfNull(pchKey),
                             CSettingValue::FromNumber(flValue)));
}

void CSettingsManager::SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                                 vr::EVRSettingsError* peError) {
    Report(peError, SetValue(EmptyIfNull(pchSection), EmptyIfNull(pchKey),
                             CSettingValue::FromString(EmptyIfNull(pchValue))));
}

bool CSettingsManager::GetBool(const char* pchSection, const char* pchKey,
                               vr::EVRSettingsError* peError) {
    std::scoped_lock lock(m_mutex);
    return ValueOrUnset(FindNumber(EmptyIfNull(pchSection), EmptyIfNull(pchKey)), peError)
        .GetBool();
}

int32_t CSettingsManager::GetInt32(const char* pchSection, const char* pchKey,
                                   vr::EVRSettingsError* peError) {
    return SettingNumberToInt32(GetNumeric(pchSection, pchKey, peError));
}

float CSettingsManager::GetFloat(const char* pchSection, const char* pchKey,
                                 vr::EVRSettingsError* peError) {
    return static_cast<float>(GetNumeric(pchSection, pchKey, peError));
}

double CSettingsManager::GetNumeric(const char* pchSection, const char* pchKey,
                                    vr::EVRSettingsError* peError) {
    std::scoped_lock lock(m_mutex);
    return ValueOrUnset(FindNumber(EmptyIfNull(pchSection), EmptyIfNull(pchKey)), peError)
        .GetNumber();
}

void CSettingsManager::GetString(const char* pchSection, const char* pchKey, char* pchValue,
                                 uint32_t unValueSize, vr::EVRSettingsError* peError) {
    const std::string sValue =
        GetStringValue(EmptyIfNull(pchSection), EmptyIfNull(pchKey), peError);
    if (pchValue && unValueSize > 0)
        SafeStrCopy({pchValue, unValueSize}, sValue);
}

void CSettingsManager::RemoveSection(const char* pchSection, vr::EVRSettingsError* peError) {
    Report(peError, ReplaceUserValues(EmptyIfNull(pchSection), std::nullopt, nullptr));
}

void CSettingsManager::RemoveKeyInSection(const char* pchSection, const char* pchKey,
                                          vr::EVRSettingsError* peError) {
    Report(peError, ReplaceUserValues(EmptyIfNull(pchSection), EmptyIfNull(pchKey), nullptr));
}

void CSettingsManager::GetKeysInSection(const char* pchSection, std::vector<std::string>* pKeys,
                                        vr::EVRSettingsError* peError) {
    if (!pchSection || !*pchSection || !pKeys)
        return Report(peError, vr::VRSettingsError_ReadFailed);
    std::scoped_lock lock(m_mutex);
    *pKeys = GetKeys(pchSection);
    Report(peError, vr::VRSettingsError_None);
}

bool CSettingsManager::GetValueType(int32_t* pnType, const char* pchSection, const char* pchKey) {
    std::scoped_lock lock(m_mutex);
    const CSettingValue* pValue = FindValue(EmptyIfNull(pchSection), EmptyIfNull(pchKey));
    if (pValue && pnType)
        *pnType = static_cast<int32_t>(pValue->GetType());
    return pValue != nullptr;
}
