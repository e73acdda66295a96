#pragma once

#include "vrcore/files.h"

#include <json/value.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// JSON from files and other processes. Json::Value throws when it is asked for what it does not
// hold; nothing here does. Read through these functions, whatever the document should look like.

enum EJsonResult : int32_t {
    JsonResult_Ok = 0,
    JsonResult_FileMissing =
        1, ///< Or not readable, no regular file or too large (see ReadFileLimited).
    JsonResult_ParseError = 2,
};

/// Documents nested deeper than this are refused: parsing, copying and destroying a value all
/// recurse, also on small thread stacks.
inline constexpr int k_nMaxJsonNesting = 256;

/// Comments are allowed. The value changes only when there is text and it parses. The parser's
/// message goes to psError, or to the log when that is null.
EJsonResult Json_ParseString(std::string_view svText, Json::Value& value,
                             std::string* psError = nullptr);
EJsonResult Json_ReadFile(std::string_view svPath, Json::Value& value,
                          std::string* psError = nullptr,
                          uint64_t ulMaxBytes = k_ulMaxDocumentBytes);

/// Json_ReadFile for a file that will be saved again: one that does not parse is logged and renamed
/// (see KeepFileAside), so that the save cannot destroy it.
EJsonResult Json_ReadFileOrKeepAside(std::string_view svPath, Json::Value& value,
                                     std::string* psError = nullptr,
                                     uint64_t ulMaxBytes = k_ulMaxDocumentBytes);

/// Indented, with a final newline.
std::string Json_ToStyledString(const Json::Value& value);

/// On one line, without blanks.
std::string Json_ToCompactString(const Json::Value& value);

/// Replaces the file atomically with the styled text, creating its folder when needed. On
/// failure, psReason gets the system's words for why.
bool Json_WriteFile(std::string_view svPath, const Json::Value& value,
                    std::string* psReason = nullptr);

/// Copies each member of the source into the target, descending where both have an object.
void Json_MergeObjects(Json::Value& target, const Json::Value& source);

/// The null value when there is no such member or element, so that calls can be nested.
const Json::Value& JsonMember(const Json::Value& object, std::string_view svKey);
const Json::Value& JsonElement(const Json::Value& array, size_t unIndex);
bool JsonHasMember(const Json::Value& object, std::string_view svKey);

/// For loops: the value itself when it is an array (an object), else an empty one.
const Json::Value& JsonAsArray(const Json::Value& value);
const Json::Value& JsonAsObject(const Json::Value& value);

/// Numbers and booleans convert into each other, and fractions are cut off. Anything else, and a
/// number that does not fit, gives the default.
bool JsonAsBool(const Json::Value& value, bool bDefault = false);
int32_t JsonAsInt32(const Json::Value& value, int32_t nDefault = 0);
uint32_t JsonAsUint32(const Json::Value& value, uint32_t unDefault = 0);
int64_t JsonAsInt64(const Json::Value& value, int64_t nDefault = 0);
float JsonAsFloat(const Json::Value& value, float flDefault = 0);
double JsonAsDouble(const Json::Value& value, double flDefault = 0);

/// Also takes a string of decimal digits, as handles and ids are often written.
uint64_t JsonAsUint64(const Json::Value& value, uint64_t ulDefault = 0);

/// Numbers and booleans give their text; null, arrays and objects the default.
std::string JsonAsString(const Json::Value& value, std::string_view svDefault = {});

/// The strings of an array; other elements are left out.
std::vector<std::string> JsonAsStrings(const Json::Value& array);

/// The same readers for a member of an object.
bool JsonGetBool(const Json::Value& object, std::string_view svKey, bool bDefault = false);
int32_t JsonGetInt32(const Json::Value& object, std::string_view svKey, int32_t nDefault = 0);
uint32_t JsonGetUint32(const Json::Value& object, std::string_view svKey, uint32_t unDefault = 0);
int64_t JsonGetInt64(const Json::Value& object, std::string_view svKey, int64_t nDefault = 0);
uint64_t JsonGetUint64(const Json::Value& object, std::string_view svKey, uint64_t ulDefault = 0);
float JsonGetFloat(const Json::Value& object, std::string_view svKey, float flDefault = 0);
double JsonGetDouble(const Json::Value& object, std::string_view svKey, double flDefault = 0);
std::string JsonGetString(const Json::Value& object, std::string_view svKey,
                          std::string_view svDefault = {});
const Json::Value& JsonGetArray(const Json::Value& object, std::string_view svKey);
const Json::Value& JsonGetObject(const Json::Value& object, std::string_view svKey);

/// For writing: the member, made when missing. A value that is no object becomes one first.
Json::Value& JsonMakeMember(Json::Value& object, std::string_view svKey);

/// Reads an array of exactly as many numbers as the output holds; otherwise false and no change.
bool JsonToFloats(const Json::Value& array, std::span<float> output);
Json::Value FloatsToJson(std::span<const float> values);
Json::Value StringsToJson(std::span<const std::string> values);

/// Takes texts that begin with a number too. On failure the output is zero and sError says why.
bool JsonToVector3(const Json::Value& array, std::span<float, 3> output, std::string& sError);

inline bool JsonToVec2(const Json::Value& array, std::span<float, 2> output) {
    return JsonToFloats(array, output);
}
