/*
 * Reads and writes single values in the runtime's settings store through vr::VRSettings(). Each
 * call fetches the interface anew and keeps no state, so the calls may come in any order. A read
 * passes an error variable and turns an error into nullopt, which keeps a stored 0 or false
 * distinct from a failed read. A write reports only whether the interface was there.
 */
#include "statuspanel/basestations/settingsaccess.h"

#include "tandril/settings.h"
#include "tandril/tandril_api.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

/// A text as long as this is surely cut: the store never holds one, and a read stops there.
constexpr size_t k_unLongestText = 16 * 1024 * 1024;

} // namespace

bool HasSettings() {
    return vr::VRSettings() != nullptr;
}

std::optional<int32_t> ReadInt32Setting(const char* pchSection, const char* pchKey) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return std::nullopt;
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const int32_t nValue = pSettings->GetInt32(pchSection, pchKey, &eError);
    if (eError != vr::VRSettingsError_None)
        return std::nullopt;
    return nValue;
}

std::optional<bool> ReadBoolSetting(const char* pchSection, const char* pchKey) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return std::nullopt;
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const bool bValue = pSettings->GetBool(pchSection, pchKey, &eError);
    if (eError != vr::VRSettingsError_None)
        return std::nullopt;
    return bValue;
}

std::optional<std::string> ReadStringSetting(const char* pchSection, const char* pchKey) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return std::nullopt;
    // The interface cuts a text to the buffer without saying so: a text that fills it is read
    // again into one twice the size.
    std::vector<char> buffer(1024);
    for (;;) {
        vr::EVRSettingsError eError = vr::VRSettingsError_None;
        // Zeroes the buffer, so that strnlen counts nothing left over from the previous round.
        std::fill(buffer.begin(), buffer.end(), '\0');
        pSettings->GetString(pchSection, pchKey, buffer.data(),
                             static_cast<uint32_t>(buffer.size()), &eError);
        if (eError != vr::VRSettingsError_None)
            return std::nullopt;
        const size_t unLength = strnlen(buffer.data(), buffer.size());
        // A text counts as complete only if a byte is spare besides its terminator: 1022
        // characters in 1024 bytes are returned, while 1023 may have been cut and are read again
        // into 2048. The second test ends the doubling.
        if (unLength + 1 < buffer.size() || buffer.size() >= k_unLongestText)
            return std::string(buffer.data(), unLength);
        buffer.resize(buffer.size() * 2);
    }
}

// True means that the value was handed over; SetInt32 gets no error variable here.
bool WriteInt32Setting(const char* pchSection, const char* pchKey, int32_t nValue) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return false;
    pSettings->SetInt32(pchSection, pchKey, nValue);
    return true;
}

bool WriteStringSetting(const char* pchSection, const char* pchKey, const std::string& sValue) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return false;
    pSettings->SetString(pchSection, pchKey, sValue.c_str());
    return true;
}

bool RemoveSetting(const char* pchSection, const char* pchKey) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return false;
    pSettings->RemoveKeyInSection(pchSection, pchKey);
    return true;
}
