#pragma once

#include "tandril/settings.h"

#include <map>
#include <string>
#include <variant>

namespace tethra_test {

/// Settings as a table in memory: what a test sets, nothing else. A missing key reads as an
/// error with a zero value, as an unset setting without a default does.
class CSettingsTable final : public vr::IVRSettings {
public:
    using Value_t = std::variant<bool, int32_t, float, std::string>;

    void Set(const std::string& sSection, const std::string& sKey, Value_t value) {
        m_values[sSection + "." + sKey] = std::move(value);
    }
    const Value_t* Find(const std::string& sSection, const std::string& sKey) const {
        const auto it = m_values.find(sSection + "." + sKey);
        return it != m_values.end() ? &it->second : nullptr;
    }

    const char* GetSettingsErrorName(vr::EVRSettingsError) override { return ""; }
    void SetBool(const char* pchSection, const char* pchKey, bool bValue,
                 vr::EVRSettingsError* peError = nullptr) override {
        Store(pchSection, pchKey, bValue, peError);
    }
    void SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                  vr::EVRSettingsError* peError = nullptr) override {
        Store(pchSection, pchKey, nValue, peError);
    }
    void SetFloat(const char* pchSection, const char* pchKey, float flValue,
                  vr::EVRSettingsError* peError = nullptr) override {
        Store(pchSection, pchKey, flValue, peError);
    }
    void SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                   vr::EVRSettingsError* peError = nullptr) override {
        Store(pchSection, pchKey, std::string(pchValue), peError);
    }
    bool GetBool(const char* pchSection, const char* pchKey,
                 vr::EVRSettingsError* peError = nullptr) override {
        return Number<bool>(pchSection, pchKey, peError);
    }
    int32_t GetInt32(const char* pchSection, const char* pchKey,
                     vr::EVRSettingsError* peError = nullptr) override {
        return Number<int32_t>(pchSection, pchKey, peError);
    }
    float GetFloat(const char* pchSection, const char* pchKey,
                   vr::EVRSettingsError* peError = nullptr) override {
        return Number<float>(pchSection, pchKey, peError);
    }
    void GetString(const char* pchSection, const char* pchKey, char* pchValue, uint32_t unValueSize,
                   vr::EVRSettingsError* peError = nullptr) override {
        const Value_t* pValue = Find(pchSection, pchKey);
        const std::string* psValue = pValue ? std::get_if<std::string>(pValue) : nullptr;
        Report(peError, psValue != nullptr);
        if (unValueSize > 0)
            std::snprintf(pchValue, unValueSize, "%s", psValue ? psValue->c_str() : "");
    }
    void RemoveSection(const char*, vr::EVRSettingsError* = nullptr) override {}
    void RemoveKeyInSection(const char* pchSection, const char* pchKey,
                            vr::EVRSettingsError* = nullptr) override {
        m_values.erase(std::string(pchSection) + "." + pchKey);
    }

private:
    static void Report(vr::EVRSettingsError* peError, bool bFound) {
        if (peError)
            *peError =
                bFound ? vr::VRSettingsError_None : vr::VRSettingsError_UnsetSettingHasNoDefault;
    }
    void Store(const char* pchSection, const char* pchKey, Value_t value,
               vr::EVRSettingsError* peError) {
        Set(pchSection, pchKey, std::move(value));
        Report(peError, true);
    }
    template <typename T>
    T Number(const char* pchSection, const char* pchKey, vr::EVRSettingsError* peError) const {
        const Value_t* pValue = Find(pchSection, pchKey);
        Report(peError, pValue && !std::holds_alternative<std::string>(*pValue));
        if (!pValue || std::holds_alternative<std::string>(*pValue))
            return T{};
        return std::visit(
            [](const auto& value) -> T {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                    return T{};
                else
                    return static_cast<T>(value);
            },
            *pValue);
    }

    std::map<std::string, Value_t> m_values;
};

} // namespace tethra_test
