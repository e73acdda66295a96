/*
 * Reads and writes JSON through JsonCpp, with lookups that give a default where the library would
 * throw or assert. Text is first measured for nesting, then parsed with a borrowed reader, on a
 * separate thread if it is deep, and reaches the caller's value only when the parse succeeds. The
 * lookups work in two steps: finding a member yields a shared null value when there is none, and
 * converting a value yields the default when its type or range does not fit. Lookups can therefore
 * be chained without checking each level.
 */
#include "vrcore/json.h"

#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// Enough of a document's text to tell it in a log line.
constexpr size_t k_unQuotedTextBytes = 200;

/// The parser recurses twice for each level, with some 400 bytes of stack. Past this many levels
/// it runs on a thread of its own, since the caller may be a thread with a small stack, such as
/// one of the web server's (100 KiB).
constexpr int k_nNestingForAnyStack = 32;

/// The deepest nesting of arrays and objects in the text, counted without recursion, outside
/// strings and comments. Counts no further than one past the limit.
int MeasureNesting(std::string_view svText) {
    int nDepth = 0;
    int nDeepest = 0;
    // Stops as soon as the limit is passed, so a hostile or broken text with endless brackets
    // costs no full scan.
    for (size_t i = 0; i < svText.size() && nDeepest <= k_nMaxJsonNesting; ++i) {
        switch (svText[i]) {
        case '"':
            // A backslash skips the character after it, so an escaped quote does not end the
            // string: in "\"[" the bracket is still inside and is not counted. An unclosed string
            // runs to the end of the text.
            for (++i; i < svText.size() && svText[i] != '"'; ++i)
                i += svText[i] == '\\';
            break;
        case '/':
            if (svText.substr(i, 2) == "//")
                i = std::min(svText.find('\n', i), svText.size());
            else if (svText.substr(i, 2) == "/*")
                i = std::min(svText.find("*/", i + 2), svText.size()) + 1;
            break;
        case '[':
        case '{':
            nDeepest = std::max(nDeepest, ++nDepth);
            break;
        case ']':
        case '}':
            --nDepth;
            break;
        default:
            break;
        }
    }
    return nDeepest;
}

// The library's own limit is the same as the one measured beforehand; past it the parser throws.
// Comments in the text are not kept in the values.
std::unique_ptr<Json::CharReader> MakeReader() {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = k_nMaxJsonNesting;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

/// Parsers made once and lent for a parse each. A builder fills a document of settings and the
/// reader reads them back, work that a stream of short messages paid for each one; a parse keeps
/// no state in its reader from one document to the next. The shelf is an ordinary static, not a
/// thread's: a library whose threads held objects to destroy at their end could not be unloaded.
/// A parse after the shelf's destruction, at the program's or the library's end, makes its own.
class CReaderShelf {
public:
    CReaderShelf() = default;
    CReaderShelf(const CReaderShelf&) = delete;
    CReaderShelf& operator=(const CReaderShelf&) = delete;
    ~CReaderShelf() { s_bGone = true; }

    // The lock ends with the block, so a new reader is built without holding up other threads. The
    // caller owns what it gets, and a reader that is not given back is simply destroyed.
    static std::unique_ptr<Json::CharReader> Take() {
        if (!s_bGone) {
            CReaderShelf& shelf = Instance();
            const std::scoped_lock lock(shelf.m_mutex);
            if (!shelf.m_readers.empty()) {
                std::unique_ptr<Json::CharReader> pReader = std::move(shelf.m_readers.back());
                shelf.m_readers.pop_back();
                return pReader;
            }
        }
        return MakeReader();
    }

    static void Give(std::unique_ptr<Json::CharReader> pReader) {
        if (s_bGone)
            return;
        CReaderShelf& shelf = Instance();
        const std::scoped_lock lock(shelf.m_mutex);
        // Beyond 16 the reader is not kept, and goes when the parameter does.
        if (shelf.m_readers.size() < k_unMostKept)
            shelf.m_readers.push_back(std::move(pReader));
    }

private:
    /// As many as threads parse at once in a busy process.
    static constexpr size_t k_unMostKept = 16;

    static CReaderShelf& Instance() {
        static CReaderShelf s_shelf;
        return s_shelf;
    }

    // A plain bool with no destructor, so it can still be read after the shelf is gone.
    static inline constinit bool s_bGone = false;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Json::CharReader>> m_readers;
};

// Parses into a local value and moves it out at the end, so a failed parse leaves the caller's
// value as it was. The parser's exceptions become an error text here, which matters on the extra
// thread: one that left the thread's function would end the process.
bool ParseOnThisStack(std::string_view svText, Json::Value& value, std::string& sError) {
    Json::Value parsed;
    std::unique_ptr<Json::CharReader> pReader = CReaderShelf::Take();
    try {
        const bool bParsed =
            pReader->parse(svText.data(), svText.data() + svText.size(), &parsed, &sError);
        // Handed back whether or not the text was valid. After a throw this line is not reached,
        // and the reader is destroyed instead.
        CReaderShelf::Give(std::move(pReader));
        if (!bParsed)
            return false;
    } catch (const Json::Exception&) {
        // The parser's only throw.
        sError = FormatString("it is nested deeper than %d levels", k_nMaxJsonNesting);
        return false;
    } catch (const std::exception&) {
        // No memory for the document.
        sError = "exception thrown in JSON library";
        return false;
    }
    value = std::move(parsed);
    return true;
}

bool Parse(std::string_view svText, Json::Value& value, std::string& sError) {
    // Empty text counts as success and leaves value untouched, so an empty file keeps whatever the
    // caller had put there.
    if (svText.empty())
        return true;
    const int nNesting = MeasureNesting(svText);
    if (nNesting > k_nMaxJsonNesting) {
        sError = FormatString("it is nested deeper than %d levels", k_nMaxJsonNesting);
        return false;
    }
    // 32 levels are parsed right here, 33 on the thread below.
    if (nNesting <= k_nNestingForAnyStack)
        return ParseOnThisStack(svText, value, sError);
    bool bParsed = false;
    try {
        // Joined at once, so the captured references outlive the thread and the result needs no
        // lock. If no thread can be made, bParsed is still false.
        std::thread([&] { bParsed = ParseOnThisStack(svText, value, sError); }).join();
    } catch (const std::system_error&) {
        sError = "no thread could be made to parse it";
    }
    return bParsed;
}

void LogFileError(std::string_view svPath, const std::string& sError) {
    LogInfo("Parsing of JSON file \"%s\" failed: %s\n", std::string(svPath).c_str(),
            sError.c_str());
}

// Converts without wrapping: what does not fit the target type gives the default, so -1 read as
// unsigned does too. Fractions are cut towards zero, and strings, null and containers give the
// default.
template <typename Integer>
Integer AsInteger(const Json::Value& value, Integer defaultValue) {
    const auto narrow = [&](auto wide) {
        return std::in_range<Integer>(wide) ? static_cast<Integer>(wide) : defaultValue;
    };
    switch (value.type()) {
    case Json::booleanValue:
    case Json::intValue:
        return narrow(value.asInt64());
    case Json::uintValue:
        return narrow(value.asUInt64());
    case Json::realValue: {
        using Limits = std::numeric_limits<Integer>;
        const double flWhole = std::trunc(value.asDouble());
        // The upper bound is 2 to the number of value bits, exclusive, because that power is exact
        // as a double while the largest 64-bit integer is not. For int32_t, 2147483647.9 is cut to
        // 2147483647 and fits, but 2147483648.0 does not. NaN fails both comparisons and gives the
        // default.
        const bool bFits = flWhole >= static_cast<double>(Limits::min()) &&
                           flWhole < std::ldexp(1.0, Limits::digits);
        return bFits ? static_cast<Integer>(flWhole) : defaultValue;
    }
    default:
        return defaultValue;
    }
}

// Returns either the argument itself or one empty container shared by all callers, so the
// reference must not outlive the value passed in.
template <Json::ValueType eType>
const Json::Value& AsContainer(const Json::Value& value) {
    static const Json::Value s_empty(eType);
    return value.type() == eType ? value : s_empty;
}

template <typename T>
Json::Value ToArray(std::span<const T> values) {
    Json::Value array(Json::arrayValue);
    for (const T& value : values)
        array.append(value);
    return array;
}

const Json::Value* FindMember(const Json::Value& object, std::string_view svKey) {
    // An empty view may hold a null pointer, so an empty literal takes its place. The key goes as
    // a range and needs no terminating zero.
    const char* pchKey = svKey.empty() ? "" : svKey.data();
    // The type is tested first because the library's find does not accept arrays or plain values.
    return object.isObject() ? object.find(pchKey, pchKey + svKey.size()) : nullptr;
}

} // namespace

EJsonResult Json_ParseString(std::string_view svText, Json::Value& value, std::string* psError) {
    std::string sError;
    if (Parse(svText, value, sError))
        return JsonResult_Ok;

    if (psError) {
        *psError = std::move(sError);
    } else {
        // Copied because the view need not end in a zero. A text of 250 bytes is logged as its
        // first 200 followed by "...".
        const std::string sQuoted(svText.substr(0, k_unQuotedTextBytes));
        LogInfo("Parsing of JSON string \"%s%s\" failed: %s\n", sQuoted.c_str(),
                svText.size() > sQuoted.size() ? "..." : "", sError.c_str());
    }
    return JsonResult_ParseError;
}

EJsonResult Json_ReadFile(std::string_view svPath, Json::Value& value, std::string* psError,
                          uint64_t ulMaxBytes) {
    const std::optional<std::string> sText = TryReadTextFile(svPath, ulMaxBytes);
    if (!sText)
        return JsonResult_FileMissing;

    std::string sError;
    // Passing an error string in either case keeps Json_ParseString from logging the text, so that
    // the line logged here can name the file instead. A caller that takes the error gets no log
    // line.
    const EJsonResult eResult = Json_ParseString(*sText, value, psError ? psError : &sError);
    if (eResult != JsonResult_Ok && !psError)
        LogFileError(svPath, sError);
    return eResult;
}

// Unlike Json_ReadFile, this logs a parse error even when the caller takes the text, since the
// file is also set aside.
EJsonResult Json_ReadFileOrKeepAside(std::string_view svPath, Json::Value& value,
                                     std::string* psError, uint64_t ulMaxBytes) {
    EFileReadError eReadError = EFileReadError::None;
    const std::optional<std::string> sText = TryReadTextFile(svPath, ulMaxBytes, &eReadError);
    if (!sText) {
        // What could not be read would be lost to the next save. The refusal of a file that is
        // too large has its line already; what is no regular file holds nothing to lose.
        if (eReadError == EFileReadError::Unreadable)
            LogWithLevel(LogLevel_Error, "Unable to read \"%s\"\n", std::string(svPath).c_str());
        if (eReadError == EFileReadError::Unreadable || eReadError == EFileReadError::TooLarge)
            KeepDamagedFileAside(svPath);
        return JsonResult_FileMissing;
    }
    std::string sError;
    const EJsonResult eResult = Json_ParseString(*sText, value, &sError);
    if (eResult == JsonResult_Ok)
        return eResult;
    // Logged before the text is moved out to the caller, which leaves sError without its content.
    LogFileError(svPath, sError);
    if (psError)
        *psError = std::move(sError);
    KeepDamagedFileAside(svPath);
    return eResult;
}

std::string Json_ToStyledString(const Json::Value& value) {
    return Json::StyledWriter().write(value);
}

std::string Json_ToCompactString(const Json::Value& value) {
    Json::FastWriter writer;
    // FastWriter otherwise ends its output with a line feed.
    writer.omitEndingLineFeed();
    return writer.write(value);
}

bool Json_WriteFile(std::string_view svPath, const Json::Value& value, std::string* psReason) {
    const std::string sPath = FixPathSlashes(svPath);
    // A path without a folder part comes back unchanged, and then there is no folder to make. The
    // result returned is that of the write alone.
    if (const std::string sFolder = StripFilename(sPath); sFolder != sPath)
        CreateDirectoryRecursive(sFolder);
    return WriteStringToFileAtomic(sPath, Json_ToStyledString(value), psReason);
}

// Objects are merged member by member; anything else in source, arrays and null included, replaces
// what target had. {"a":{"x":1,"y":2},"b":[1,2]} merged with {"a":{"y":3},"b":[4]} gives
// {"a":{"x":1,"y":3},"b":[4]}. A source that is not an object changes nothing.
void Json_MergeObjects(Json::Value& target, const Json::Value& source) {
    const Json::Value& members = JsonAsObject(source);
    for (auto member = members.begin(); member != members.end(); ++member) {
        Json::Value& targetMember = JsonMakeMember(target, member.name());
        if (targetMember.isObject() && member->isObject())
            Json_MergeObjects(targetMember, *member);
        else
            targetMember = *member;
    }
}

// A missing member and one that holds null look the same here; JsonHasMember tells them apart. The
// reference points into object or at the library's static null.
const Json::Value& JsonMember(const Json::Value& object, std::string_view svKey) {
    const Json::Value* pMember = FindMember(object, svKey);
    return pMember ? *pMember : Json::Value::nullSingleton();
}

const Json::Value& JsonElement(const Json::Value& array, size_t unIndex) {
    // The size is compared before the index is narrowed to the library's 32-bit type; the other
    // way round, 4294967296 would become 0 and find the first element.
    return array.isArray() && unIndex < array.size() ? array[static_cast<Json::ArrayIndex>(unIndex)]
                                                     : Json::Value::nullSingleton();
}

bool JsonHasMember(const Json::Value& object, std::string_view svKey) {
    return FindMember(object, svKey) != nullptr;
}

const Json::Value& JsonAsArray(const Json::Value& value) {
    return AsContainer<Json::arrayValue>(value);
}

const Json::Value& JsonAsObject(const Json::Value& value) {
    return AsContainer<Json::objectValue>(value);
}

bool JsonAsBool(const Json::Value& value, bool bDefault) {
    // The default travels as 1.0 or 0.0. A number other than 0 is true, so 0.5 is, while the
    // string "true" gives the default.
    return JsonAsDouble(value, bDefault) != 0;
}

int32_t JsonAsInt32(const Json::Value& value, int32_t nDefault) {
    return AsInteger(value, nDefault);
}

uint32_t JsonAsUint32(const Json::Value& value, uint32_t unDefault) {
    return AsInteger(value, unDefault);
}

int64_t JsonAsInt64(const Json::Value& value, int64_t nDefault) {
    return AsInteger(value, nDefault);
}

// Also takes a string of decimal digits, which the other integer conversions refuse.
uint64_t JsonAsUint64(const Json::Value& value, uint64_t ulDefault) {
    const char* pchBegin = nullptr;
    const char* pchEnd = nullptr;
    if (!value.getString(&pchBegin, &pchEnd))
        return AsInteger(value, ulDefault);

    uint64_t ulValue = 0;
    const auto [pchRead, eError] = std::from_chars(pchBegin, pchEnd, ulValue);
    // The whole string has to be the number: "12" gives 12, while "12a", "-1", " 12" and a number
    // past 64 bits give the default.
    return eError == std::errc() && pchRead == pchEnd ? ulValue : ulDefault;
}

float JsonAsFloat(const Json::Value& value, float flDefault) {
    const double flValue = JsonAsDouble(value, flDefault);
    // Converting a double beyond float's range is undefined, so it is checked first: 1e39 gives
    // the default. NaN fails the comparison and does the same.
    return std::abs(flValue) <= FLT_MAX ? static_cast<float>(flValue) : flDefault;
}

double JsonAsDouble(const Json::Value& value, double flDefault) {
    return value.isNumeric() || value.isBool() ? value.asDouble() : flDefault;
}

std::string JsonAsString(const Json::Value& value, std::string_view svDefault) {
    // Null is left out on purpose of the default, as the library would turn it into an empty
    // string; for arrays and objects it would throw.
    return value.isString() || value.isNumeric() || value.isBool() ? value.asString()
                                                                   : std::string(svDefault);
}

// Elements that are not strings are skipped, so positions can shift: ["a",1,"b"] gives "a" and
// "b".
std::vector<std::string> JsonAsStrings(const Json::Value& array) {
    std::vector<std::string> strings;
    for (const Json::Value& element : JsonAsArray(array)) {
        if (element.isString())
            strings.push_back(element.asString());
    }
    return strings;
}

// This and the getters that follow join JsonMember with the matching conversion, so a missing key,
// an object that is none and a value of the wrong type all end in the default.
bool JsonGetBool(const Json::Value& object, std::string_view svKey, bool bDefault) {
    return JsonAsBool(JsonMember(object, svKey), bDefault);
}

int32_t JsonGetInt32(const Json::Value& object, std::string_view svKey, int32_t nDefault) {
    return JsonAsInt32(JsonMember(object, svKey), nDefault);
}

uint32_t JsonGetUint32(const Json::Value& object, std::string_view svKey, uint32_t unDefault) {
    return JsonAsUint32(JsonMember(object, svKey), unDefault);
}

int64_t JsonGetInt64(const Json::Value& object, std::string_view svKey, int64_t nDefault) {
    return JsonAsInt64(JsonMember(object, svKey), nDefault);
}

uint64_t JsonGetUint64(const Json::Value& object, std::string_view svKey, uint64_t ulDefault) {
    return JsonAsUint64(JsonMember(object, svKey), ulDefault);
}

float JsonGetFloat(const Json::Value& object, std::string_view svKey, float flDefault) {
    return JsonAsFloat(JsonMember(object, svKey), flDefault);
}

double JsonGetDouble(const Json::Value& object, std::string_view svKey, double flDefault) {
    return JsonAsDouble(JsonMember(object, svKey), flDefault);
}

std::string JsonGetString(const Json::Value& object, std::string_view svKey,
                          std::string_view svDefault) {
    return JsonAsString(JsonMember(object, svKey), svDefault);
}

// A missing or mistyped member gives the shared empty array, so the result can be looped over
// directly.
const Json::Value& JsonGetArray(const Json::Value& object, std::string_view svKey) {
    return JsonAsArray(JsonMember(object, svKey));
}

const Json::Value& JsonGetObject(const Json::Value& object, std::string_view svKey) {
    return JsonAsObject(JsonMember(object, svKey));
}

// Whatever object held is discarded if it was not an object. A missing member is created as null,
// and the caller writes through the reference.
Json::Value& JsonMakeMember(Json::Value& object, std::string_view svKey) {
    if (!object.isObject())
        object = Json::Value(Json::objectValue);
    return object[std::string(svKey)];
}

bool JsonToFloats(const Json::Value& array, std::span<float> output) {
    if (!array.isArray() || array.size() != output.size())
        return false;
    // All elements are checked before the first is written, so output is unchanged when this
    // returns false.
    for (const Json::Value& element : array) {
        if (!element.isNumeric())
            return false;
    }
    for (size_t i = 0; i < output.size(); ++i)
        output[i] = JsonAsFloat(JsonElement(array, i));
    return true;
}

bool JsonToVector3(const Json::Value& array, std::span<float, 3> output, std::string& sError) {
    // Clears all three floats, also those already written: [1,2,"x"] leaves 0, 0, 0 and not 1, 2,
    // 0.
    const auto Fail = [&](const char* pchWhy) {
        std::ranges::fill(output, 0.0f);
        sError = pchWhy;
        return false;
    };
    if (!array.isArray())
        return Fail("the value is not an array");
    if (array.size() != output.size())
        return Fail("the array does not have 3 elements");

    for (Json::ArrayIndex i = 0; i < output.size(); ++i) {
        const Json::Value& element = array[i];
        // Strings are accepted here, unlike in JsonToFloats, if a number can be read from their
        // start.
        const std::optional<double> flValue =
            element.isNumeric() ? element.asDouble() : ParseLeadingDouble(JsonAsString(element));
        // Written as a negated "within range", so that NaN is refused as well.
        if (!flValue || !(std::abs(*flValue) <= FLT_MAX))
            return Fail("a value in the array could not be converted to a number");
        output[i] = static_cast<float>(*flValue);
    }
    return true;
}

// Each float is stored as a double, so 0.1f becomes about 0.10000000149 and not 0.1.
Json::Value FloatsToJson(std::span<const float> values) {
    return ToArray(values);
}

Json::Value StringsToJson(std::span<const std::string> values) {
    return ToArray(values);
}
