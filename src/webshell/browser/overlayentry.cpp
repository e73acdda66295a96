/*
 * Reads single entries of the overlay list: their type, the settings they depend on, and what
 * starts them. The functions keep no state. A setting reference is resolved by CheckEntrySetting,
 * which ShouldPreload uses as its last resort.
 */
#include "webshell/browser/overlayentry.h"

#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

namespace {

// Reads as off when there is no settings interface.
bool GetBoolSetting(const std::string& sSection, const std::string& sKey) {
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    return pSettings && pSettings->GetBool(sSection.c_str(), sKey.c_str());
}

/// No setting is computed yet: every name asserts, and reads as on.
bool GetComputedBoolSetting(const std::string& sName) {
    VR_ASSERT_FAILED("Unknown ComputedBoolSettingForString %s", sName.c_str());
    return true;
}

} // namespace

std::string GetEntryType(const Json::Value& entry) {
    return JsonGetString(entry, "type", "window");
}

// The match is exact, case included.
bool IsOverlayType(const std::string& sType) {
    return sType == "dashboard" || sType == "overlay" || sType == "fallback";
}

// The value "foo" reads key "foo" of section "lumetra" and is named "lumetra.foo"; ["a", "b"]
// reads key "b" of section "a", unless that section is "computed". The name is left untouched when
// the key is absent and the default is returned.
bool CheckEntrySetting(const Json::Value& entry, const char* pchKey, bool bDefault,
                       std::string* psName) {
    std::string sIgnored;
    std::string& sName = psName ? *psName : sIgnored;
    if (!JsonHasMember(entry, pchKey))
        return bDefault;
    const Json::Value& value = JsonMember(entry, pchKey);
    if (value.isArray()) {
        if (value.size() != 2) {
            sName = "invalid array";
            return false;
        }
        const std::string sSection = JsonAsString(JsonElement(value, 0));
        const std::string sKey = JsonAsString(JsonElement(value, 1));
        sName = sSection + "." + sKey;
        return sSection == "computed" ? GetComputedBoolSetting(sKey)
                                      : GetBoolSetting(sSection, sKey);
    }
    if (value.isString()) {
        sName = "lumetra." + value.asString();
        return GetBoolSetting("lumetra", value.asString());
    }
    // A number or a boolean names no setting: such an entry is not taken.
    sName = "invalid setting reference";
    return false;
}

// A mailbox list comes first: an entry with one waits for its message, whatever its preload values
// say. Otherwise "preload": false does not settle it, as a "preload_setting" that is on still
// starts the view. An entry without a type counts as "unknown" here, so it is not preloaded by
// default.
bool ShouldPreload(const Json::Value& entry) {
    if (!JsonGetArray(entry, "create_from_mailbox").empty())
        return false;
    const std::string sType = JsonGetString(entry, "type", "unknown");
    const bool bDefault = sType == "overlay" || sType == "dashboard";
    if (JsonGetBool(entry, "preload", bDefault))
        return true;
    return CheckEntrySetting(entry, "preload_setting", false);
}

bool IsStartedByMailbox(const Json::Value& entry, const std::string& sMailbox) {
    for (const Json::Value& name : JsonGetArray(entry, "create_from_mailbox")) {
        // Members that are not strings are passed over, and the first match is enough.
        if (name.isString() && StringEqualsIgnoreCase(name.asString(), sMailbox))
            return true;
    }
    return false;
}

bool IsDesktopEntry(const Json::Value& entry) {
    return JsonGetBool(JsonGetObject(entry, "parameters"), "desktop");
}
