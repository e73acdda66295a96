/*
 * Writes and reads settings named as section.key and prints them as name=value. Both commands pass
 * their requests to AccessAndPrint, with Write or Read as the function that does the access. It
 * splits the name, calls that function, and prints the returned value when no error was set.
 */
#include "hubctl/settingscommands.h"

#include "hubctl/connection.h"
#include "vrcore/strings.h"

#include <algorithm>

using namespace vr;

namespace {

/// Does a request on a section and key, and returns the value as it is printed.
using Access = std::string (*)(const SettingRequest_t&, const char*, const char*,
                               EVRSettingsError*);

// Returns the value as it was parsed, not as it was typed: a float given as 0.1 prints as
// 0.100000.
std::string Write(const SettingRequest_t& request, const char* pchSection, const char* pchKey,
                  EVRSettingsError* peError) {
    if (request.eKind == ESettingKind::Float) {
        const auto flValue = static_cast<float>(StringToDouble(request.sValue));
        VRSettings()->SetFloat(pchSection, pchKey, flValue, peError);
        return std::to_string(flValue);
    }
    if (request.eKind == ESettingKind::Bool) {
        // Any number but zero is true, so 2 is stored as true and printed as 1.
        const bool bValue = StringToInt32(request.sValue) != 0;
        VRSettings()->SetBool(pchSection, pchKey, bValue, peError);
        return bValue ? "1" : "0";
    }
    VRSettings()->SetString(pchSection, pchKey, request.sValue.c_str(), peError);
    return request.sValue;
}

// Booleans come back as true or false here, while Write prints them as 1 or 0.
std::string Read(const SettingRequest_t& request, const char* pchSection, const char* pchKey,
                 EVRSettingsError* peError) {
    switch (request.eKind) {
    case ESettingKind::Bool:
        return VRSettings()->GetBool(pchSection, pchKey, peError) ? "true" : "false";
    case ESettingKind::Int:
        return std::to_string(VRSettings()->GetInt32(pchSection, pchKey, peError));
    case ESettingKind::Float:
        return std::to_string(VRSettings()->GetFloat(pchSection, pchKey, peError));
    case ESettingKind::String:
        break;
    }
    // Starts empty, so there is a valid string to return even if nothing is written to it.
    char value[4096] = "";
    VRSettings()->GetString(pchSection, pchKey, value, sizeof(value), peError);
    return value;
}

bool AccessAndPrint(const SettingRequest_t& request, Access access) {
    // The name must have exactly two pieces: a.b.c gives three and fails before any setting is
    // touched.
    const std::vector<std::string> pieces = SplitString(request.sName, '.');
    if (pieces.size() != 2 || !VRSettings())
        return false;
    EVRSettingsError eError = VRSettingsError_None;
    const std::string sValue = access(request, pieces[0].c_str(), pieces[1].c_str(), &eError);
    if (!eError)
        printf("%s=%s\n", request.sName.c_str(), sValue.c_str());
    return !eError;
}

} // namespace

Outcome WriteSettings(const Options_t& options) {
    std::vector<SettingRequest_t> writes = options.settingWrites;
    // Sorts a copy by the order of the enum. The sort is stable, so of two writes to the same
    // setting with the same kind, the one given later still wins.
    std::ranges::stable_sort(writes, {}, &SettingRequest_t::eKind);
    for (const SettingRequest_t& write : writes) {
        if (!AccessAndPrint(write, Write)) {
            printf("Error setting %s\n", write.sName.c_str());
            NoteFailedCommand();
        }
    }
    return {};
}

Outcome ReadSettings(const Options_t& options) {
    for (const SettingRequest_t& read : options.settingReads)
        AccessAndPrint(read, Read);
    return 0;
}
