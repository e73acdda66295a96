#pragma once

#include <volk.h>

namespace bench {

/// Throws unless the Vulkan call succeeded.
void Require(VkResult result);

/// Loads Vulkan, makes an instance of version 1.2 and gives its first GPU. Both live until the
/// process ends.
VkPhysicalDevice OpenFirstPhysicalDevice();

} // namespace bench
