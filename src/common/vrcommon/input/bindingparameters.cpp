#include "vrcommon/input/bindingparameters.h"

#include "vrcore/json.h"
#include "vrcore/strings.h"

namespace {

const Json::Value* FindParameter(const Json::Value& parameters, const char* pchName) {
    if (!JsonHasMember(parameters, pchName))
        return nullptr;
    const Json::Value& value = JsonMember(parameters, pchName);
    if (value.isArray() || value.isObject()) {
        LogInfo("Unable to convert param value %s\n", pchName);
        return nullptr;
    }
    return &value;
}

} // namespace

bool GetSourceParameterBool(const Json::Value& parameters, const char* pchName, bool bDefault) {
    const Json::Value* pValue = FindParameter(parameters, pchName);
    if (!pValue)
        return bDefault;
    return pValue->isString() ? StringEqualsIgnoreCase(pValue->asString(), "true")
                              : JsonAsBool(*pValue);
}

float GetSourceParameterFloat(const Json::Value& parameters, const char* pchName, float flDefault) {
    const Json::Value* pValue = FindParameter(parameters, pchName);
    if (!pValue)
        return flDefault;
    return pValue->isString() ? float(StringToDouble(pValue->asString())) : JsonAsFloat(*pValue);
}

std::string GetSourceParameterString(const Json::Value& parameters, const char* pchName,
                                     std::string_view svDefault) {
    const Json::Value* pValue = FindParameter(parameters, pchName);
    return pValue ? JsonAsString(*pValue) : std::string(svDefault);
}
