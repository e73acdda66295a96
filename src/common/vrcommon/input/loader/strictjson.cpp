/*
 * Lets a flaw found deep inside a manifest or binding file end the whole load. The readers check a
 * JSON value's type and throw through FailLoad; CatchLoadFailure, at the outer edge, turns the
 * exception into false and a message.
 */
#include "vrcommon/input/loader/strictjson.h"

#include "vrcore/strings.h"

#include <charconv>
#include <stdexcept>

void FailLoad(const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    const std::string sMessage = FormatStringV(pchFormat, args);
    va_end(args);
    throw std::runtime_error(sMessage);
}

bool CatchLoadFailure(std::string* psError, const std::function<void()>& load) {
    try {
        // Exceptions from the standard library or the JSON library derive from std::exception too,
        // so they also end as a failed load.
        load();
        return true;
    } catch (const std::exception& failure) {
        if (psError)
            *psError = failure.what();
        return false;
    }
}

void RequireObjectOrNull(const Json::Value& value, const char* pchWhat) {
    if (!value.isObject() && !value.isNull())
        FailLoad("%s is not an object", pchWhat);
}

const Json::Value& ReadOptionalArray(const Json::Value& object, std::string_view svKey,
                                     const std::string& sMessage) {
    if (JsonHasMember(object, svKey) && !JsonMember(object, svKey).isArray())
        FailLoad("%s", sMessage.c_str());
    return JsonGetArray(object, svKey);
}

uint32_t ReadVersionNumber(const Json::Value& object, std::string_view svKey) {
    const Json::Value& value = JsonMember(object, svKey);
    // True gives 1, while -1 and 2.5 give 0.
    if (!value.isString())
        return value.isUInt() || value.isBool() ? value.asUInt() : 0;

    // Trimmed because from_chars skips no leading blanks. " 12abc" gives 12, "-1" is invalid for
    // an unsigned number, and "4294967296" is out of range.
    const std::string sText(TrimString(value.asString()));
    uint32_t unVersion = 0;
    const std::errc eError =
        std::from_chars(sText.data(), sText.data() + sText.size(), unVersion).ec;
    if (eError == std::errc::result_out_of_range)
        FailLoad("stoul argument out of range");
    if (eError != std::errc())
        FailLoad("invalid stoul argument");
    return unVersion;
}
