/*
 * Answers the lookup of OpenXR functions by name. Each handler is wrapped at compile time in a
 * function that can add tracing and turns a failed allocation into an error code, and the tables
 * pair these wrappers with a name and an extension. A lookup tries the functions that need no
 * instance, then those whose extension the instance has enabled, then the generic interfaces
 * behind a prefix.
 */
#include "appcore/openxr/core/entrypoints.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/instance/instance.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr std::string_view k_svInterfacePrefix = "tandril:";

enum ETracing {
    Traced,
    Untraced,
    Counted,      ///< Too frequent for a scope each.
    ReportsCount, ///< Its scope tells how many were counted since the last.
};

std::atomic<uint32_t> g_unCountedCalls = 0;

// Carries the characters themselves, because a pointer to a string literal cannot be a template
// argument.
template <size_t Size>
struct Name_t {
    constexpr Name_t(const char (&rchName)[Size]) { std::copy_n(rchName, Size, rchText); }
    char rchText[Size];
};

template <Name_t Name, ETracing Tracing, auto Handler>
struct Wrapper_t;

// Matching on the handler's type recovers its parameters, so Call takes the same ones.
template <Name_t Name, ETracing Tracing, class... Arguments, XrResult (*Handler)(Arguments...)>
struct Wrapper_t<Name, Tracing, Handler> {
    static XrResult Call(Arguments... arguments) try {
        if constexpr (Tracing == Traced) {
            VR_TRACE_SCOPE(Name.rchText, "%s", "");
            return Handler(arguments...);
        } else if constexpr (Tracing == ReportsCount) {
            // Reads and clears the counter in one step, so that a call counted by another thread
            // meanwhile is not lost: after 5 counted calls this gives 5, and the count starts
            // again from 0.
            VR_TRACE_SCOPE(Name.rchText, "%u prior", g_unCountedCalls.exchange(0));
            return Handler(arguments...);
        } else {
            if constexpr (Tracing == Counted)
                g_unCountedCalls.fetch_add(1, std::memory_order_relaxed);
            return Handler(arguments...);
        }
    } catch (const std::bad_alloc&) {
        return XR_ERROR_OUT_OF_MEMORY;
    }
};

struct EntryPoint_t {
    std::string_view svName;
    EExtension eExtension;
    PFN_xrVoidFunction pfnWrapper;
};

#define QXR_ENTRY(name, extension, tracing)                                                        \
    {#name, EExtension::extension,                                                                 \
     reinterpret_cast<PFN_xrVoidFunction>(&Wrapper_t<#name, tracing, qxr_##name>::Call)},

const EntryPoint_t k_withoutInstance[] = {
    QXR_ENTRY(xrCreateInstance, None, Traced) //
    QXR_ENTRY(xrEnumerateInstanceExtensionProperties, None, Traced)};

const EntryPoint_t k_entryPoints[] = {
#include "appcore/openxr/core/entrypoints.inc"
};

const EntryPoint_t* FindEntryPoint(std::span<const EntryPoint_t> entries, std::string_view svName) {
    const auto iEntry = std::ranges::find(entries, svName, &EntryPoint_t::svName);
    return iEntry != entries.end() ? &*iEntry : nullptr;
}

} // namespace

XrResult qxr_xrGetInstanceProcAddr(XrInstance hInstance, const char* pchName,
                                   PFN_xrVoidFunction* ppfnFunction) {
    QXR_VALIDATE(pchName && ppfnFunction);
    // Looked up before the handle is examined, because an application has no instance yet when it
    // asks for xrCreateInstance.
    if (const EntryPoint_t* pEntry = FindEntryPoint(k_withoutInstance, pchName)) {
        *ppfnFunction = pEntry->pfnWrapper;
        return XR_SUCCESS;
    }

    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    const EntryPoint_t* pEntry = FindEntryPoint(k_entryPoints, pchName);
    // An entry whose extension is not enabled falls through to the prefix test, and so gets the
    // same answer as an unknown name.
    if (pEntry && instance.IsEnabled(pEntry->eExtension)) {
        *ppfnFunction = pEntry->pfnWrapper;
        return XR_SUCCESS;
    }
    if (!std::string_view(pchName).starts_with(k_svInterfacePrefix))
        return XR_ERROR_FUNCTION_UNSUPPORTED;

    // The 8 characters of the prefix are skipped, so "tandril:abc" asks for "abc".
    void* pInterface = instance.GetGenericInterface(pchName + k_svInterfacePrefix.size());
    if (!pInterface)
        return XR_ERROR_RUNTIME_FAILURE;
    *ppfnFunction = reinterpret_cast<PFN_xrVoidFunction>(pInterface);
    return XR_SUCCESS;
}
