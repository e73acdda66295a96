/*
 * Makes the addresses that views open and tests the addresses they ask for, both against the web
 * interface's port. That port is read from the settings anew at each call and not kept, so a
 * changed setting shows in the next address and the next test alike.
 */
#include "webshell/browser/viewaddress.h"

#include "webshell/common/webinterfaceaddress.h"

#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/encoding.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <map>

namespace {

/// What a query value reads as: strings as they are, booleans and numbers as JSON writes them.
std::string QueryValueText(const Json::Value& value) {
    if (value.isString())
        return value.asString();
    if (value.isBool())
        return value.asBool() ? "true" : "false";
    // A real number without a fraction counts as integral as well, so 2.0 reads as "2" while 2.5
    // goes on to the JSON writer.
    if (value.isIntegral())
        return value.isInt64() ? std::to_string(value.asInt64()) : std::to_string(value.asUInt64());
    if (value.isNumeric())
        return Json_ToCompactString(value);
    // Null, arrays and objects give an empty value; the key still appears in the query, as "key=".
    return {};
}

} // namespace

uint16_t GetWebInterfacePort() {
    return ReadWebInterfacePort(vr_internal::VRSettings());
}

std::string GetWebInterfaceOrigin() {
    return MakeWebInterfaceOrigin(GetWebInterfacePort());
}

std::optional<std::string> MakeViewAddress(const std::string& sName, const Json::Value& entry,
                                           bool bPersisted) {
    if (!JsonHasMember(entry, "url")) {
        LogInfo("WebShellApp: Invalidate overlay configuration for %s\n", sName.c_str());
        return std::nullopt;
    }
    const std::string sUrl = JsonGetString(entry, "url");
    if (sUrl.find("://") != std::string::npos) {
        LogInfo("WebShellApp: Using fully qualified URL = %s\n", sUrl.c_str());
        return std::nullopt;
    }
    // Joined to the origin, "@host/page" would turn the port into part of a user name and password
    // and make "host" the target.
    if (sUrl.find('@') != std::string::npos) {
        LogInfo("WebShellApp: Using invalid URL = %s\n", sUrl.c_str());
        return std::nullopt;
    }

    std::map<std::string, Json::Value> parameters;
    const Json::Value& configured = JsonGetObject(entry, "parameters");
    for (const std::string& sKey : configured.getMemberNames())
        parameters[sKey] = configured[sKey];
    // Set after the configured parameters, so that it replaces an entry's own "persisted".
    if (bPersisted)
        parameters["persisted"] = true;

    std::string sAddress = GetWebInterfaceOrigin() + sUrl;
    char chJoin = '?';
    // The map sorts the keys: parameters b=true and a=2 become "?a=2&b=true", and with no
    // parameters no question mark is added.
    for (const auto& [sKey, value] : parameters) {
        sAddress += chJoin;
        sAddress += UrlEncodeEx(sKey, false, ShouldUrlEncodeChar) + "=" +
                    UrlEncodeEx(QueryValueText(value), true, ShouldUrlEncodeChar);
        chJoin = '&';
    }
    return sAddress;
}

bool IsWebInterfaceAddress(std::string_view svAddress) {
    return webshell::IsWebInterfaceAddress(svAddress, GetWebInterfacePort());
}
