#pragma once

#include "vrcore/json.h"
#include "vrcore/log.h"

#include <functional>

// The first flaw in a manifest or binding file ends its load. These readers call FailLoad, which
// unwinds to the CatchLoadFailure around the load. Call nothing that can fail from within a braced
// initialiser: g++ 12 may destroy the members before it twice.

[[noreturn]] void FailLoad(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);

/// False when the load failed; psError, which may be null, then says why.
bool CatchLoadFailure(std::string* psError, const std::function<void()>& load);

/// Null reads as an object without members. pchWhat is the subject of the message.
void RequireObjectOrNull(const Json::Value& value, const char* pchWhat);

/// An empty array when the member is absent; a failure with that message when it is no array.
const Json::Value& ReadOptionalArray(const Json::Value& object, std::string_view svKey,
                                     const std::string& sMessage);

/// A whole number, or a text that starts with one; any other text fails. Other values give 0.
uint32_t ReadVersionNumber(const Json::Value& object, std::string_view svKey);
