#include "vrcore/environment.h"

#include "os/debugger.h"
#include "os/environment.h"
#include "vrcore/processlog.h"
#include "vrcore/strings.h"

std::string GetEnvironmentVariableAsString(const char* pchName) {
    return os::GetVariable(pchName);
}

bool GetEnvironmentVariableAsBool(const char* pchName, bool bDefault) {
    const std::string sValue = GetEnvironmentVariableAsString(pchName);
    if (sValue.empty())
        return bDefault;

    const std::string sWord = StringToLower(sValue);
    if (sWord == "y" || sWord == "yes" || sWord == "true")
        return true;
    if (sWord == "n" || sWord == "no" || sWord == "false")
        return false;
    if (sWord.front() >= '0' && sWord.front() <= '9')
        return StringToInt32(sWord) != 0;

    GetProcessLog()->LogEarly(
        LogLevel_Warning,
        "GetEnvironmentVariableAsBool(%s): Unable to parse value '%s', using default %d\n", pchName,
        sValue.c_str(), bDefault);
    return bDefault;
}

bool SetEnvironmentVariableAsString(const char* pchName, const std::string& sValue) {
    return static_cast<bool>(os::SetVariable(pchName, sValue));
}

bool IsServerAppKey() {
    return GetEnvironmentVariableAsString("LUMETRA_APPKEY") == k_pchServerAppKey;
}

bool IsQuarnStreamingActive() {
    static const bool s_bActive = !GetEnvironmentVariableAsString("QuarnStreaming").empty();
    return s_bActive;
}

bool IsDebuggerAttached() {
    return os::IsDebuggerAttached();
}

std::string GetSystemErrorString(int nError) {
    return FormatString("%s (%d)", os::CError(nError).Text().c_str(), nError);
}
