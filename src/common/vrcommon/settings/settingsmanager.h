#pragma once

#include "tandril/eventtypes.h"
#include "tandril/internal/settingsinternal.h"
#include "tandril/settings.h"
#include "vrcommon/settings/settingsfiles.h"
#include "vrcommon/settings/settingsstate.h"

#include <bitset>
#include <mutex>
#include <optional>
#include <set>

/// The settings store. The server has the one that every client reaches; a process that must do
/// without a server makes its own. Any thread may call any operation.
///
/// A setting's value is the first there is of: the overwrite file's (until the setting is changed),
/// the user's, the default. Only the user's values are saved, and only those that differ from the
/// default. Sections and keys are compared without case.
///
/// A change of the user's values is saved before it is answered: one that cannot be saved is
/// answered with VRSettingsError_WriteFailed, and every value stays as it was.
class CSettingsManager final : public vr::IVRSettings, public vr::IVRSettingsInternal {
public:
    /// Loads the files. The server alone asks for the shared block of change counts.
    vr::EVRSettingsError Init(std::span<const SettingsDriver_t> drivers = {},
                              bool bSharedChangeCounts = false);

    /// For the server's main loop: raises the count of each section that has changed since the last
    /// call. Returns the events to post.
    [[nodiscard]] std::set<vr::EVREventType> RunFrame();

    /// 0 without the shared block.
    uint32_t GetSectionChangeCount(std::string_view svSection) const;

    /// What the typed operations stand on. A setting without a value reads as false, 0 and "".
    CSettingValue GetValue(std::string_view svSection, std::string_view svKey,
                           vr::EVRSettingsError* peError = nullptr) const;
    vr::EVRSettingsError SetValue(std::string_view svSection, std::string_view svKey,
                                  const CSettingValue& value);

    std::string GetStringValue(std::string_view svSection, std::string_view svKey,
                               vr::EVRSettingsError* peError = nullptr) const;
    /// What the setting reads as while the user has not changed it: the drivers' and the runtime's
    /// default files only.
    CSettingValue GetDefaultValue(std::string_view svSection, std::string_view svKey,
                                  vr::EVRSettingsError* peError = nullptr) const;
    bool GetDefaultBool(std::string_view svSection, std::string_view svKey,
                        vr::EVRSettingsError* peError = nullptr) const;

    const char* GetSettingsErrorName(vr::EVRSettingsError eError) override;
    void SetBool(const char* pchSection, const char* pchKey, bool bValue,
                 vr::EVRSettingsError* peError = nullptr) override;
    void SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                  vr::EVRSettingsError* peError = nullptr) override;
    void SetFloat(const char* pchSection, const char* pchKey, float flValue,
                  vr::EVRSettingsError* peError = nullptr) override;
    void SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                   vr::EVRSettingsError* peError = nullptr) override;
    bool GetBool(const char* pchSection, const char* pchKey,
                 vr::EVRSettingsError* peError = nullptr) override;
    int32_t GetInt32(const char* pchSection, const char* pchKey,
                     vr::EVRSettingsError* peError = nullptr) override;
    float GetFloat(const char* pchSection, const char* pchKey,
                   vr::EVRSettingsError* peError = nullptr) override;
    void GetString(const char* pchSection, const char* pchKey, char* pchValue, uint32_t unValueSize,
                   vr::EVRSettingsError* peError = nullptr) override;
    void RemoveSection(const char* pchSection, vr::EVRSettingsError* peError = nullptr) override;
    void RemoveKeyInSection(const char* pchSection, const char* pchKey,
                            vr::EVRSettingsError* peError = nullptr) override;

    void GetKeysInSection(const char* pchSection, std::vector<std::string>* pKeys,
                          vr::EVRSettingsError* peError = nullptr) override;
    bool GetValueType(int32_t* pnType, const char* pchSection, const char* pchKey) override;
    void SetNumeric(const char* pchSection, const char* pchKey, double flValue,
                    vr::EVRSettingsError* peError = nullptr) override;
    double GetNumeric(const char* pchSection, const char* pchKey,
                      vr::EVRSettingsError* peError = nullptr) override;

private:
    using SectionSet_t = std::bitset<SettingsState_t::k_unOtherSectionId + 1>;

    // These need m_mutex.
    const CSettingValue* FindValue(std::string_view svSection, std::string_view svKey) const;
    /// The value, or the default where the value is a text that holds no number.
    const CSettingValue* FindNumber(std::string_view svSection, std::string_view svKey);
    std::vector<std::string> GetKeys(std::string_view svSection) const;
    /// Gives the key, or without one every key of the section, the value (null, or one that reads
    /// as the default: the default), and saves that. Takes m_fileMutex and m_mutex; a change that
    /// cannot be saved changes nothing.
    vr::EVRSettingsError ReplaceUserValues(std::string_view svSection,
                                           std::optional<std::string_view> svKey,
                                           const CSettingValue* pValue);
    /// Needs m_fileMutex, and not m_mutex.
    bool Save(const CSettingsLayer& values);
    void NoteSettingChanged(std::string_view svSection, std::string_view svKey);

    void RaiseChangeCounts(const SectionSet_t& sections);

    /// Taken before m_mutex, and held from a change until it is saved, while m_mutex is not: the
    /// user's values change only under it.
    std::mutex m_fileMutex;
    CUserSettingsFile m_userFile;
    bool m_bLastSaveFailed = false;

    mutable std::mutex m_mutex;
    CSettingsLayer m_defaults;
    CSettingsLayer m_user;
    CSettingsLayer m_overwrites;
    SectionSet_t m_changedSections;
    std::set<vr::EVREventType> m_pendingEvents;
    /// "section/key=text" of each text that was read as a number, so that it is logged once.
    std::set<std::string> m_reportedTexts;

    CSharedBlock<SettingsState_t> m_state;
};
