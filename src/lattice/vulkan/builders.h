#pragma once

#include "lattice/vulkan/vkdevice.h"

#include <set>

// They gather what an application's Vulkan instance and device are created with: what it asks for,
// and what this library needs. What they write into a create info lasts as long as they do.

namespace lattice {

/// The extensions or layers that there are, and those of them that have been enabled.
class CNameSelection {
public:
    void Offer(const char* pchName) { m_available.emplace(pchName); }
    bool IsEmpty() const { return m_available.empty(); }

    /// False when there is no such name. One is never listed twice.
    bool Enable(const char* pchName);
    const std::vector<const char*>& GetEnabled() const { return m_enabled; }

private:
    std::set<std::string, std::less<>> m_available;
    std::vector<const char*> m_enabled;
};

class CVkInstanceBuilder {
public:
    explicit CVkInstanceBuilder(PFN_vkGetInstanceProcAddr pfnGetProcAddr);

    bool EnableLatticeExtensions();
    bool LoadAvailableLayers();

    bool EnableExtension(const char* pchName) { return m_extensions.Enable(pchName); }
    /// Its own extensions can be enabled afterwards.
    bool EnableLayer(const char* pchName);

    void Fill(VkInstanceCreateInfo& info) const;

private:
    void LoadExtensions(const char* pchLayer);

    const PFN_vkGetInstanceProcAddr m_pfnGetProcAddr;
    CNameSelection m_extensions, m_layers;
};

class CVkDeviceBuilder {
public:
    bool LoadDeviceExtensions(VkInstance instance, VkPhysicalDevice device,
                              PFN_vkGetInstanceProcAddr pfnGetProcAddr);
    bool EnableLatticeExtensions();
    bool EnableExtension(const char* pchName) { return m_extensions.Enable(pchName); }

    /// A family that has no further queue shares its last.
    bool AddQueue(const PhysicalDeviceDesc_t& device, uint32_t unFamily);

    void Fill(VkDeviceCreateInfo& info) const;

private:
    CNameSelection m_extensions;
    std::vector<VkDeviceQueueCreateInfo> m_queues;
};

} // namespace lattice
