#include "dezedozu/settings/linksettings.h"

#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <json/value.h>

namespace dezedozu {

std::string ProgramFolder() {
    const std::string sProgram = GetExecutablePath();
    // The result has no closing slash: "/opt/sim/link" gives "/opt/sim".
    return sProgram.substr(0, sProgram.find_last_of('/'));
}

LinkSettings_t LoadSettings(const std::string& sFolder) {
    LinkSettings_t settings;
    Json::Value value;
    // A missing or unreadable file is no error here: the caller gets the defaults and cannot tell
    // the difference.
    if (Json_ReadFile(JoinPath(sFolder, k_pchSettingsFile), value) != JsonResult_Ok)
        return settings;
    settings.sVersion = JsonAsString(JsonMember(value, "version"), settings.sVersion);
    settings.sDriverVersion =
        JsonAsString(JsonMember(value, "driverVersion"), settings.sDriverVersion);
    settings.bLinkBox = JsonAsBool(JsonMember(value, "linkBox"), settings.bLinkBox);
    settings.sStatus = JsonAsString(JsonMember(value, "status"), settings.sStatus);
    settings.bHangReplies = JsonAsBool(JsonMember(value, "hangReplies"));
    settings.bDropReturnLines = JsonAsBool(JsonMember(value, "dropReturnLines"));
    settings.bStrayLines = JsonAsBool(JsonMember(value, "strayLines"));
    settings.bBadDriverLog = JsonAsBool(JsonMember(value, "badDriverLog"));
    return settings;
}

bool SaveSettings(const std::string& sFolder, const LinkSettings_t& settings) {
    // Built from nothing rather than from the file's present content, so members that
    // LinkSettings_t does not know are not carried over.
    Json::Value value;
    value["version"] = settings.sVersion;
    value["driverVersion"] = settings.sDriverVersion;
    value["linkBox"] = settings.bLinkBox;
    value["status"] = settings.sStatus;
    value["hangReplies"] = settings.bHangReplies;
    value["dropReturnLines"] = settings.bDropReturnLines;
    value["strayLines"] = settings.bStrayLines;
    value["badDriverLog"] = settings.bBadDriverLog;
    return Json_WriteFile(JoinPath(sFolder, k_pchSettingsFile), value);
}

} // namespace dezedozu
