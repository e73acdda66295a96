#pragma once

#include <volk.h>

#include <source_location>

/// The name of a failure without its "VK_"; "UNKNOWN_ERROR" for any other value, success too.
const char* VkResultToString(VkResult eResult);

/// True for success. A failure is reported on standard output.
bool CheckVkResult(VkResult eResult,
                   std::source_location location = std::source_location::current());

/// Puts a structure, with whatever it heads, at the end of the chain that ppChain starts: a pNext
/// member or a head variable.
void VkAppendToPNextChain(const void** ppChain, const void* pStructure);
inline void VkAppendToPNextChain(void** ppChain, void* pStructure) {
    VkAppendToPNextChain(const_cast<const void**>(ppChain), pStructure);
}
