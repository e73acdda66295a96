#pragma once

#include <array>
#include <cstdint>

// What we call of the RenderDoc graphics debugger, whose library is in a process that it started.
namespace renderdoc {

inline constexpr char k_pchLibraryName[] = "librenderdoc.so";
inline constexpr int32_t k_nApiVersion = 10102;
inline constexpr int32_t k_nOptionAllowUnsupportedVendorExtensions = 12;

/// The start of its table of functions.
struct Api_t {
    void* pfnVersionQuery;
    int32_t (*pfnSetUnsignedOption)(int32_t nOption, uint32_t unValue);
    std::array<void*, 13> functionsNotCalled;
    void (*pfnTriggerCapture)();
};

/// "RENDERDOC_GetAPI", which returns 1 on success.
using GetApi_t = int32_t(int32_t nVersion, Api_t** ppApi);

} // namespace renderdoc
