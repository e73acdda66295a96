/*
 * Turns Vulkan result codes into names, log lines and a plain success flag, and links structures
 * into pNext chains. CheckVkResult takes the name for its log line from VkResultToString.
 */
#include "vrcommon/vrrenderer/vulkan/vulkanhelpers.h"

#include "vrcore/log.h"

const char* VkResultToString(VkResult eResult) {
// ERROR_DEVICE_LOST, for example, becomes the case VK_ERROR_DEVICE_LOST, which returns
// "ERROR_DEVICE_LOST".
#define VR_RESULT_NAME(name)                                                                       \
    case VK_##name:                                                                                \
        return #name

    switch (eResult) {
        VR_RESULT_NAME(NOT_READY);
        VR_RESULT_NAME(TIMEOUT);
        VR_RESULT_NAME(EVENT_SET);
        VR_RESULT_NAME(EVENT_RESET);
        VR_RESULT_NAME(INCOMPLETE);
        VR_RESULT_NAME(ERROR_OUT_OF_HOST_MEMORY);
        VR_RESULT_NAME(ERROR_OUT_OF_DEVICE_MEMORY);
        VR_RESULT_NAME(ERROR_INITIALIZATION_FAILED);
        VR_RESULT_NAME(ERROR_DEVICE_LOST);
        VR_RESULT_NAME(ERROR_MEMORY_MAP_FAILED);
        VR_RESULT_NAME(ERROR_LAYER_NOT_PRESENT);
        VR_RESULT_NAME(ERROR_EXTENSION_NOT_PRESENT);
        VR_RESULT_NAME(ERROR_FEATURE_NOT_PRESENT);
        VR_RESULT_NAME(ERROR_INCOMPATIBLE_DRIVER);
        VR_RESULT_NAME(ERROR_TOO_MANY_OBJECTS);
        VR_RESULT_NAME(ERROR_FORMAT_NOT_SUPPORTED);
        VR_RESULT_NAME(ERROR_SURFACE_LOST_KHR);
        VR_RESULT_NAME(ERROR_NATIVE_WINDOW_IN_USE_KHR);
        VR_RESULT_NAME(SUBOPTIMAL_KHR);
        VR_RESULT_NAME(ERROR_OUT_OF_DATE_KHR);
        VR_RESULT_NAME(ERROR_INCOMPATIBLE_DISPLAY_KHR);
        VR_RESULT_NAME(ERROR_VALIDATION_FAILED_EXT);
        VR_RESULT_NAME(ERROR_INVALID_SHADER_NV);
    default:
        return "UNKNOWN_ERROR";
    }
}

bool CheckVkResult(VkResult eResult, std::source_location location) {
    // The renderer runs inside applications too: their terminal is theirs, the line goes to our
    // log.
    if (eResult != VK_SUCCESS)
        LogWithLevel(LogLevel_Error, "Fatal : VkResult is \"%s\" in %s at line %u\n",
                     VkResultToString(eResult), location.file_name(), location.line());
    // Only VK_SUCCESS passes: codes that Vulkan does not count as errors, such as
    // VK_SUBOPTIMAL_KHR or VK_INCOMPLETE, are logged and give false too.
    return eResult == VK_SUCCESS;
}

void VkAppendToPNextChain(const void** ppChain, const void* pStructure) {
    // The links belong to structures of other types, so they are reached by aliasing.
    struct [[gnu::may_alias]] Link_t {
        VkStructureType sType;
        const void* pNext;
    };
    // Follows the links to the first null one and writes there. For an empty chain that is the
    // head itself; for a chain of one structure it is that structure's pNext, so whatever is
    // already linked must be writable. Appending a structure twice would close the chain into a
    // ring, and the next walk would not end.
    while (*ppChain)
        ppChain = &static_cast<Link_t*>(const_cast<void*>(*ppChain))->pNext;
    *ppChain = pStructure;
}
