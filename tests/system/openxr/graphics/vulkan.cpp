/*
 * Lets the runtime create a Vulkan instance and device for the tests, then paints swapchain images
 * through one command buffer and one staging buffer. Construction runs in a fixed order:
 * requirements, instance, device, then commands and buffer, each step using handles that the
 * earlier ones stored in the session binding. Painting and depth use record their commands through
 * a common helper that submits them and waits for the queue, so no work is pending between calls.
 * Validation errors arrive by callback and become test failures.
 */
#include <volk.h>

#include "graphics.h"

using namespace support;

namespace {

// Runs inside the Vulkan call that caused the message, which may be one the runtime makes on this
// instance. VK_FALSE lets that call go on, so the failure is recorded without changing what the
// call does.
VKAPI_ATTR VkBool32 VKAPI_CALL ReportFinding(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                             VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* pData,
                                             void*) {
    ADD_FAILURE() << pData->pMessage;
    return VK_FALSE;
}

/// The runtime creates its instance and device. What the validation layer finds fails the test.
class CVulkan final : public IGraphics {
public:
    explicit CVulkan(CXrApplication& app) {
        auto needs = Typed<XrGraphicsRequirementsVulkanKHR>();
        // OpenXR requires this query before a session is created; the version range it returns is
        // not looked at.
        XR_CHECK(XR_FUNCTION(app, xrGetVulkanGraphicsRequirements2KHR)(app.instance, app.system,
                                                                       &needs));
        CreateInstance(app);
        CreateDevice(app);
        CreateCommandsAndBuffer();
        // The runtime reads the binding through this pointer into the object, so the object must
        // stay alive and in place until the session exists.
        pBinding = &m_vk;
        nColorFormat = VK_FORMAT_R8G8B8A8_SRGB;
        nDepthFormat = VK_FORMAT_D32_SFLOAT;
    }

    // Children go before their parents: pool, buffer and memory before the device, device and
    // messenger before the instance. The messenger outlives the device, so errors found while the
    // device is destroyed are still reported. Destroying the pool frees its command buffer, and
    // Run has already waited for the queue, so nothing is in use.
    ~CVulkan() override {
        vkDestroyCommandPool(m_vk.device, m_pool, nullptr);
        vkDestroyBuffer(m_vk.device, m_buffer, nullptr);
        vkFreeMemory(m_vk.device, m_memory, nullptr);
        vkDestroyDevice(m_vk.device, nullptr);
        vkDestroyDebugUtilsMessengerEXT(m_vk.instance, m_messenger, nullptr);
        vkDestroyInstance(m_vk.instance, nullptr);
    }

    void Paint(XrSwapchain swapchain, uint32_t unIndex, uint32_t unLayer,
               const Pixels& pixels) override {
        const VkImage image = GetImage<XrSwapchainImageVulkanKHR>(swapchain, unIndex).image;
        const VkBufferImageCopy region{
            .imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, unLayer, 1},
            .imageExtent = {k_unSize, k_unSize, 1}};
        // The pixels are copied into the command buffer while recording, so they need not outlive
        // this call. The first barrier does two jobs: it makes the buffer's new bytes visible to
        // the copy and moves the image to a layout that can be copied into. The second returns it
        // to the colour attachment layout, in which OpenXR hands out colour images and expects
        // them back.
        Run([&] {
            vkCmdUpdateBuffer(m_commands, m_buffer, 0, k_unBytes, pixels.data());
            Barrier(image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                    VK_IMAGE_LAYOUT_GENERAL);
            vkCmdCopyBufferToImage(m_commands, m_buffer, image, VK_IMAGE_LAYOUT_GENERAL, 1,
                                   &region);
            Barrier(image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_GENERAL,
                    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        });
    }

    // Changes no content and no layout. Naming the depth attachment layout as the old one makes
    // the validation layer report an error if the runtime handed out the image in another.
    void UseDepth(XrSwapchain swapchain, uint32_t unIndex) override {
        constexpr VkImageLayout k_eLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        Run([&] {
            Barrier(GetImage<XrSwapchainImageVulkanKHR>(swapchain, unIndex).image,
                    VK_IMAGE_ASPECT_DEPTH_BIT, k_eLayout, k_eLayout);
        });
    }

private:
    // vkCmdUpdateBuffer takes at most 65536 bytes and a multiple of four, which limits how far
    // k_unSize can grow.
    static constexpr uint32_t k_unBytes = k_unSize * k_unSize * sizeof(Rgba_t);

    void CreateInstance(CXrApplication& app) {
        volkInitialize();
        const char* pchLayer = "VK_LAYER_KHRONOS_validation";
        const char* pchExtension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
        const VkInstanceCreateInfo instance{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                                            nullptr,
                                            0,
                                            nullptr,
                                            1,
                                            &pchLayer,
                                            1,
                                            &pchExtension};
        const auto info =
            Typed<XrVulkanInstanceCreateInfoKHR>({.systemId = app.system,
                                                  .pfnGetInstanceProcAddr = vkGetInstanceProcAddr,
                                                  .vulkanCreateInfo = &instance});
        VkResult eResult;
        XR_CHECK(XR_FUNCTION(app, xrCreateVulkanInstanceKHR)(app.instance, &info, &m_vk.instance,
                                                             &eResult));
        // The messenger functions, like the other instance and device functions used below, are
        // null pointers until volk loads them from the instance.
        volkLoadInstance(m_vk.instance);
        const VkDebugUtilsMessengerCreateInfoEXT messenger{
            .sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT,
            .messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
            .messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
            .pfnUserCallback = ReportFinding};
        vkCreateDebugUtilsMessengerEXT(m_vk.instance, &messenger, nullptr, &m_messenger);
    }

    void CreateDevice(CXrApplication& app) {
        const auto which = Typed<XrVulkanGraphicsDeviceGetInfoKHR>(
            {.systemId = app.system, .vulkanInstance = m_vk.instance});
        // The runtime chooses the physical device, and OpenXR wants the session's device to be
        // made from this very one. The call needs the instance, so it cannot come earlier.
        XR_CHECK(XR_FUNCTION(app, xrGetVulkanGraphicsDevice2KHR)(app.instance, &which,
                                                                 &m_vk.physicalDevice));

        // The feature is chained but left off. A runtime that needs timeline semaphores has to
        // enable them in a copy, and the check after creation fails if it turned the flag on or
        // linked something into the caller's structure.
        VkPhysicalDeviceTimelineSemaphoreFeatures timeline{
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TIMELINE_SEMAPHORE_FEATURES};
        const VkPhysicalDeviceFeatures features{};
        const float flPriority = 1;
        const VkDeviceQueueCreateInfo queue{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                            .queueCount = 1,
                                            .pQueuePriorities = &flPriority};
        const VkDeviceCreateInfo device{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                        .pNext = &timeline,
                                        .queueCreateInfoCount = 1,
                                        .pQueueCreateInfos = &queue,
                                        .pEnabledFeatures = &features};
        const auto info =
            Typed<XrVulkanDeviceCreateInfoKHR>({.systemId = app.system,
                                                .pfnGetInstanceProcAddr = vkGetInstanceProcAddr,
                                                .vulkanPhysicalDevice = m_vk.physicalDevice,
                                                .vulkanCreateInfo = &device});
        VkResult eResult;
        XR_CHECK(
            XR_FUNCTION(app, xrCreateVulkanDeviceKHR)(app.instance, &info, &m_vk.device, &eResult));
        EXPECT_TRUE(!timeline.timelineSemaphore && !timeline.pNext) << "The chain was written to";
        vkGetDeviceQueue(m_vk.device, 0, 0, &m_queue);
    }

    void CreateCommandsAndBuffer() {
        // The reset flag lets vkBeginCommandBuffer reset the one command buffer implicitly, which
        // Run depends on from its second use on.
        const VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, nullptr,
                                           VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT};
        vkCreateCommandPool(m_vk.device, &pool, nullptr, &m_pool);
        const VkCommandBufferAllocateInfo commands{
            .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
            .commandPool = m_pool,
            .commandBufferCount = 1};
        vkAllocateCommandBuffers(m_vk.device, &commands, &m_commands);

        const VkBufferCreateInfo buffer{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                                        .size = k_unBytes,
                                        .usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                                 VK_BUFFER_USAGE_TRANSFER_DST_BIT};
        vkCreateBuffer(m_vk.device, &buffer, nullptr, &m_buffer);
        VkMemoryRequirements needs;
        vkGetBufferMemoryRequirements(m_vk.device, m_buffer, &needs);
        // Takes the lowest memory type the buffer allows: bits 1010 have one trailing zero, which
        // gives type 1. Host-visible memory is not needed, because the bytes arrive by a command
        // and the buffer is never mapped.
        const VkMemoryAllocateInfo memory{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr,
                                          needs.size,
                                          uint32_t(std::countr_zero(needs.memoryTypeBits))};
        vkAllocateMemory(m_vk.device, &memory, nullptr, &m_memory);
        vkBindBufferMemory(m_vk.device, m_buffer, m_memory, 0);
    }

    // Waits for all earlier commands and makes all their writes visible to all later ones, which
    // is slow but needs no thought about stages. The memory barrier covers the staging buffer, the
    // image barrier the layout change. Equal queue families mean no change of ownership, and every
    // array layer changes layout, even when Paint writes a single one.
    void Barrier(VkImage image, VkImageAspectFlags unAspect, VkImageLayout eFrom,
                 VkImageLayout eTo) {
        constexpr VkAccessFlags k_unAny = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        const VkMemoryBarrier memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, k_unAny, k_unAny};
        const VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                                           nullptr,
                                           k_unAny,
                                           k_unAny,
                                           eFrom,
                                           eTo,
                                           0,
                                           0,
                                           image,
                                           {unAspect, 0, 1, 0, VK_REMAINING_ARRAY_LAYERS}};
        vkCmdPipelineBarrier(m_commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                             VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &memory, 0, nullptr, 1,
                             &barrier);
    }

    // Waiting for the queue on each call is what allows the same command buffer and staging buffer
    // to be used again without a fence. The callback must record into m_commands, and calls must
    // not be nested.
    void Run(const std::function<void()>& record) {
        const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        vkBeginCommandBuffer(m_commands, &begin);
        record();
        vkEndCommandBuffer(m_commands);
        const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                                  .commandBufferCount = 1,
                                  .pCommandBuffers = &m_commands};
        vkQueueSubmit(m_queue, 1, &submit, VK_NULL_HANDLE);
        vkQueueWaitIdle(m_queue);
    }

    XrGraphicsBindingVulkanKHR m_vk = Typed<XrGraphicsBindingVulkanKHR>();
    VkDebugUtilsMessengerEXT m_messenger;
    VkQueue m_queue;
    VkCommandPool m_pool;
    VkCommandBuffer m_commands;
    VkBuffer m_buffer;
    VkDeviceMemory m_memory;
};

} // namespace

std::unique_ptr<IGraphics> CreateVulkan(CXrApplication& app) {
    return std::make_unique<CVulkan>(app);
}
