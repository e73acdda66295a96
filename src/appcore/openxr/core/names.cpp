/*
 * Turns result and structure type codes into text by binary search in two constant tables, with a
 * numbered placeholder for codes that are not listed.
 */
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/instance.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cstdio>

namespace {

struct Name_t {
    int32_t nValue;
    const char* pchName;
};

// Must be in ascending order of nValue, or the binary search in WriteName misses entries.
constexpr Name_t k_resultNames[] = {
#include "resultnames.inc"
};

constexpr Name_t k_structureTypeNames[] = {
#include "structuretypenames.inc"
};

// WriteName uses the result size for both kinds of buffer.
static_assert(XR_MAX_RESULT_STRING_SIZE == XR_MAX_STRUCTURE_NAME_SIZE);

XrResult WriteName(std::span<const Name_t> names, int32_t nValue, const char* pchUnknown,
                   char* pchBuffer) {
    QXR_VALIDATE(pchBuffer);
    const auto iName = std::ranges::lower_bound(names, nValue, {}, &Name_t::nValue);
    // The search gives the first entry not below the value, which may be a different one. An
    // unlisted result of -9999 becomes "XR_UNKNOWN_FAILURE_-9999".
    if (iName != names.end() && iName->nValue == nValue)
        SafeStrCopy(pchBuffer, XR_MAX_RESULT_STRING_SIZE, iName->pchName);
    else
        std::snprintf(pchBuffer, XR_MAX_RESULT_STRING_SIZE, pchUnknown, nValue);
    return XR_SUCCESS;
}

} // namespace

XrResult qxr_xrResultToString(XrInstance hInstance, XrResult eValue, char* pchBuffer) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    return WriteName(k_resultNames, eValue,
                     eValue > 0 ? "XR_UNKNOWN_SUCCESS_%d" : "XR_UNKNOWN_FAILURE_%d", pchBuffer);
}

XrResult qxr_xrStructureTypeToString(XrInstance hInstance, XrStructureType eValue,
                                     char* pchBuffer) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    return WriteName(k_structureTypeNames, eValue, "XR_UNKNOWN_STRUCTURE_TYPE_%d", pchBuffer);
}
