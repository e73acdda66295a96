// The user's settings file: read, saved, and read again, which must give the same values. JSON is
// UTF-8, and a file that is not has its stray bytes replaced when it is written; and a name with a
// zero character in it, which no caller can ask for, comes back cut short. So only files of UTF-8
// whose names hold no zero are held to that.

#include "fuzz/support/fuzzinput.h"
#include "vrcommon/settings/settingsfiles.h"
#include "vrcore/strings.h"

#include <json/value.h>

#include <cstdlib>

namespace {

Json::Value Document(const CSettingsLayer& values) {
    Json::Value document(Json::objectValue);
    values.WriteDocument(document);
    return document;
}

bool HasNameWithZero(const Json::Value& document) {
    for (const std::string& sSection : document.getMemberNames()) {
        if (sSection.find('\0') != std::string::npos)
            return true;
        for (const std::string& sKey : document[sSection].getMemberNames()) {
            if (sKey.find('\0') != std::string::npos)
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    fuzz::FreshFolder("settings");
    const std::string sPath =
        fuzz::WriteInputFile("settings/lumetra.vrsettings", fuzz::AsText(pData, unSize));
    CUserSettingsFile file;
    const CSettingsLayer values = file.Load(sPath);
    if (!file.Save(values))
        return 0;
    const std::string_view svText = fuzz::AsText(pData, unSize);
    if (std::string sRepaired;
        !RepairUTF8(svText.data(), svText.data() + svText.size(), &sRepaired))
        return 0;
    if (HasNameWithZero(Document(values)))
        return 0;
    CUserSettingsFile saved;
    if (Document(saved.Load(sPath)) != Document(values))
        std::abort();
    return 0;
}
