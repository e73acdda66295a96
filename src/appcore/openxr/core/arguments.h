#pragma once

#include "outside/openxr.h"
#include "vrcore/log.h"

#include <ranges>
#include <string>

// Checking and answering the arguments of OpenXR calls.

/// Whether the structure is there and says that it is what it should be.
template <class Structure>
bool IsValidStructure(const Structure* pStructure) {
    return pStructure && pStructure->type == k_eXrStructureType<Structure>;
}

/// For a structure that may be left out.
template <class Structure>
bool IsValidOrNull(const Structure* pStructure) {
    return !pStructure || IsValidStructure(pStructure);
}

/// Returns XR_ERROR_VALIDATION_FAILURE unless the condition holds.
#define QXR_VALIDATE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition))                                                                          \
            return XR_ERROR_VALIDATION_FAILURE;                                                    \
    } while (false)

/// Returns the result if it is a failure.
#define QXR_TRY(call)                                                                              \
    do {                                                                                           \
        if (const XrResult eTried = (call); XR_FAILED(eTried))                                     \
            return eTried;                                                                         \
    } while (false)

/// Logs the message and returns the result, as an error or only for information.
#define QXR_ERROR(result, ...) (LogWithLevel(LogLevel_Error, __VA_ARGS__), result)
#define QXR_REFUSAL(result, ...) (LogInfo(__VA_ARGS__), result)

/// The first structure of that type in the chain that starts at `pNext`, or null.
template <class Structure>
Structure* FindInChain(void* pNext) {
    auto* pLink = static_cast<XrBaseOutStructure*>(pNext);
    while (pLink && pLink->type != k_eXrStructureType<Structure>)
        pLink = pLink->next;
    return reinterpret_cast<Structure*>(pLink);
}

template <class Structure>
const Structure* FindInChain(const void* pNext) {
    return FindInChain<Structure>(const_cast<void*>(pNext));
}

/// The first half of the two-call rule: tells the count, and checks the capacity if there is one.
inline XrResult CheckCapacity(size_t unCount, uint32_t unCapacity, uint32_t* punCount,
                              const void* pArray) {
    QXR_VALIDATE(punCount && (unCapacity == 0 || pArray));
    *punCount = uint32_t(unCount);
    return unCapacity != 0 && unCapacity < unCount ? XR_ERROR_SIZE_INSUFFICIENT : XR_SUCCESS;
}

/// Answers by the two-call rule. `write(element, value)` fills one of the caller's elements.
template <class Values, class Element, class Write>
XrResult Enumerate(const Values& values, uint32_t unCapacity, uint32_t* punCount,
                   Element* pElements, Write write) {
    QXR_TRY(CheckCapacity(std::ranges::size(values), unCapacity, punCount, pElements));
    if (unCapacity == 0)
        return XR_SUCCESS;
    if constexpr (requires { pElements->type; }) {
        for (uint32_t unIndex = 0; unIndex < *punCount; ++unIndex)
            QXR_VALIDATE(IsValidStructure(&pElements[unIndex]));
    }
    for (const auto& value : values)
        write(*pElements++, value);
    return XR_SUCCESS;
}

/// The same for values that are the elements. A structure keeps the caller's `type` and `next`.
template <class Values, class Element>
XrResult Enumerate(const Values& values, uint32_t unCapacity, uint32_t* punCount,
                   Element* pElements) {
    return Enumerate(values, unCapacity, punCount, pElements, [](Element& element, Element value) {
        if constexpr (requires { element.next; })
            value.type = element.type, value.next = element.next;
        element = value;
    });
}

/// The count includes the terminator.
inline XrResult EnumerateText(const std::string& sText, uint32_t unCapacity, uint32_t* punCount,
                              char* pchBuffer) {
    return Enumerate(std::string_view(sText.c_str(), sText.size() + 1), unCapacity, punCount,
                     pchBuffer);
}
