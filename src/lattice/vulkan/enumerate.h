#pragma once

#include <vulkan/vulkan_core.h>

#include <vector>

/// An instance function, through the application's own vkGetInstanceProcAddr.
#define LATTICE_VK_FUNCTION(pfnGetProcAddr, instance, name)                                        \
    reinterpret_cast<PFN_##name>((pfnGetProcAddr)(instance, #name))

namespace lattice {

/// The answer of a Vulkan function that takes a count and an array after these arguments.
template <class Element, class Function, class... Arguments>
std::vector<Element> EnumerateVulkan(Function pfnEnumerate, Arguments... arguments) {
    uint32_t unCount = 0;
    if (!pfnEnumerate)
        return {};
    pfnEnumerate(arguments..., &unCount, nullptr);
    std::vector<Element> elements(unCount);
    pfnEnumerate(arguments..., &unCount, elements.data());
    elements.resize(unCount);
    return elements;
}

} // namespace lattice
