#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Json {
class Value;
}

/// The numbers are those of vr::IVRSettingsInternal::GetValueType.
enum class ESettingType : int32_t {
    Bool = 0,
    Number = 1,
    String = 2,
};

/// One value of a setting. It has the type that it was given, and can be read as any other.
class CSettingValue {
public:
    /// False, 0 and the empty text, which is how a setting without a value reads.
    CSettingValue() = default;

    static CSettingValue FromBool(bool bValue);
    static CSettingValue FromNumber(double flValue);
    static CSettingValue FromString(std::string sValue);

    /// Nothing for null, an array or an object.
    static std::optional<CSettingValue> FromJson(const Json::Value& json);
    Json::Value ToJson() const;

    ESettingType GetType() const { return m_eType; }
    /// False for a text that does not begin with a number: it has no number or flag to give.
    bool HasNumber() const { return m_bHasNumber; }
    bool GetBool() const { return m_flNumber != 0; }
    double GetNumber() const { return m_flNumber; }
    const std::string& GetString() const { return m_sText; }

    /// Whether the other value, read as this one's type, is this one.
    bool ReadsAs(const CSettingValue& other) const;

    bool operator==(const CSettingValue& other) const {
        return m_eType == other.m_eType && ReadsAs(other);
    }

private:
    CSettingValue(ESettingType eType, std::optional<double> flNumber, std::string sText);

    ESettingType m_eType = ESettingType::String;
    bool m_bHasNumber = false;
    double m_flNumber = 0;
    std::string m_sText;
};

/// A setting's number as an integer: rounded half away from zero, and held within the range.
int32_t SettingNumberToInt32(double flNumber);
