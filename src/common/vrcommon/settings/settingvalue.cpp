/*
 * Holds a setting's value as a number and a text at once, both worked out when it is made, so that
 * reading it as another type needs no conversion. The type it was given decides how it is compared
 * and which form goes to JSON.
 */
#include "vrcommon/settings/settingvalue.h"

#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cmath>

CSettingValue::CSettingValue(ESettingType eType, std::optional<double> flNumber, std::string sText)
    : m_eType(eType), m_bHasNumber(flNumber.has_value()), m_flNumber(flNumber.value_or(0)),
      m_sText(std::move(sText)) {}

CSettingValue CSettingValue::FromBool(bool bValue) {
    return {ESettingType::Bool, bValue ? 1.0 : 0.0, bValue ? "1" : "0"};
}

CSettingValue CSettingValue::FromNumber(double flValue) {
    // The text has six decimals, so 0.25 reads as "0.250000"; the number keeps its full precision.
    return {ESettingType::Number, flValue, FormatString("%f", flValue)};
}

CSettingValue CSettingValue::FromString(std::string sValue) {
    // Must come before the move below, which empties sValue.
    const std::optional<double> flNumber = ParseLeadingDouble(sValue);
    return {ESettingType::String, flNumber, std::move(sValue)};
}

std::optional<CSettingValue> CSettingValue::FromJson(const Json::Value& json) {
    if (json.isBool())
        return FromBool(json.asBool());
    if (json.isNumeric())
        return FromNumber(json.asDouble());
    if (json.isString())
        return FromString(json.asString());
    return std::nullopt;
}

Json::Value CSettingValue::ToJson() const {
    if (m_eType == ESettingType::Bool)
        return GetBool();
    if (m_eType == ESettingType::String)
        return m_sText;
    // Whole numbers are written as integers: 90.0 becomes 90. For 1.5 the rounded 2 differs, and
    // 3e9 is held at 2147483647 and differs too, so both stay doubles.
    const int32_t nWhole = SettingNumberToInt32(m_flNumber);
    return nWhole == m_flNumber ? Json::Value(nWhole) : Json::Value(m_flNumber);
}

// Not symmetric: the number 1 reads as the text "1", but the text "1" does not read as the number
// 1, whose text is "1.000000".
bool CSettingValue::ReadsAs(const CSettingValue& other) const {
    if (m_eType == ESettingType::Bool)
        return GetBool() == other.GetBool();
    if (m_eType == ESettingType::String)
        return m_sText == other.m_sText;
    return m_flNumber == other.m_flNumber;
}

int32_t SettingNumberToInt32(double flNumber) {
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(flNumber))
        return 0;
    return static_cast<int32_t>(std::clamp<double>(std::round(flNumber), INT32_MIN, INT32_MAX));
}
