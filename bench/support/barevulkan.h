#pragma once

#include <volk.h>

namespace bench {

/// Throws unless the Vulkan call succeeded.
void Require(VkResult result);

/// Loads Vulkan, makes an instance of version 1.2 and gives its first GPU. Both live until the
/// process ends.
VkPhysicalDevice OpenFirstPhysicalDevice();

/// A device of the first GPU with one queue, its functions loaded.
struct BareDevice_t {
    VkPhysicalDevice physicalDevice;
    VkDevice device;
    VkQueue queue;
};
BareDevice_t CreateBareDevice();

/// Gives the image memory of its own, of the first type that it allows.
void BindOwnMemory(const BareDevice_t& bare, VkImage image);

} // namespace bench
