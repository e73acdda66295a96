#include "support/barevulkan.h"
#include "support/figure.h"
#include "support/headset/headsetpicture.h"
#include "support/helloxr.h"

#include <stdexcept>
#include <vector>

using namespace support;
using namespace std::chrono_literals;
using bench::BareDevice_t;
using bench::Require;

namespace {

constexpr int k_nRounds = 3;
constexpr uint32_t k_unWidth = 1280, k_unHeight = 720;

constexpr VkFormat k_eTargetFormat = VK_FORMAT_R8G8B8A8_UNORM;

/// A colour image with memory of its own, and its view.
VkImageView CreateTargetView(const BareDevice_t& bare) {
    const VkImageCreateInfo imageInfo{.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
                                      .imageType = VK_IMAGE_TYPE_2D,
                                      .format = k_eTargetFormat,
                                      .extent = {k_unWidth, k_unHeight, 1},
                                      .mipLevels = 1,
                                      .arrayLayers = 1,
                                      .samples = VK_SAMPLE_COUNT_1_BIT,
                                      .usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT};
    VkImage image;
    Require(vkCreateImage(bare.device, &imageInfo, nullptr, &image));
    bench::BindOwnMemory(bare, image);
    const VkImageViewCreateInfo viewInfo{
        .sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
        .image = image,
        .viewType = VK_IMAGE_VIEW_TYPE_2D,
        .format = k_eTargetFormat,
        .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
    VkImageView view;
    Require(vkCreateImageView(bare.device, &viewInfo, nullptr, &view));
    return view;
}

VkRenderPass CreateClearingPass(VkDevice device) {
    const VkAttachmentDescription attachment{.format = k_eTargetFormat,
                                             .samples = VK_SAMPLE_COUNT_1_BIT,
                                             .loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR,
                                             .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
                                             .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
                                             .finalLayout = VK_IMAGE_LAYOUT_GENERAL};
    const VkAttachmentReference target{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkSubpassDescription subpass{.colorAttachmentCount = 1, .pColorAttachments = &target};
    const VkRenderPassCreateInfo passInfo{
        VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO, nullptr, 0, 1, &attachment, 1, &subpass};
    VkRenderPass pass;
    Require(vkCreateRenderPass(device, &passInfo, nullptr, &pass));
    return pass;
}

VkCommandBuffer RecordClear(VkDevice device, VkRenderPass pass, VkFramebuffer framebuffer) {
    const VkCommandPoolCreateInfo poolInfo{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    VkCommandPool pool;
    Require(vkCreateCommandPool(device, &poolInfo, nullptr, &pool));
    const VkCommandBufferAllocateInfo commandsInfo{
        .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
        .commandPool = pool,
        .commandBufferCount = 1};
    VkCommandBuffer commands;
    Require(vkAllocateCommandBuffers(device, &commandsInfo, &commands));
    const VkCommandBufferBeginInfo beginInfo{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    Require(vkBeginCommandBuffer(commands, &beginInfo));
    const VkClearValue clear{.color = {{0.2f, 0.3f, 0.3f, 1}}};
    const VkRenderPassBeginInfo passBegin{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                                          .renderPass = pass,
                                          .framebuffer = framebuffer,
                                          .renderArea = {{0, 0}, {k_unWidth, k_unHeight}},
                                          .clearValueCount = 1,
                                          .pClearValues = &clear};
    vkCmdBeginRenderPass(commands, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdEndRenderPass(commands);
    Require(vkEndCommandBuffer(commands));
    return commands;
}

/// The least that a program does to put pixels on a GPU: an instance and a device, one image, and
/// one render pass that clears it, waited for. The process ends after it, so nothing is freed.
void DrawOnceWithBareVulkan() {
    const BareDevice_t bare = bench::CreateBareDevice();
    const VkImageView view = CreateTargetView(bare);
    const VkRenderPass pass = CreateClearingPass(bare.device);
    const VkFramebufferCreateInfo framebufferInfo{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
                                                  nullptr,
                                                  0,
                                                  pass,
                                                  1,
                                                  &view,
                                                  k_unWidth,
                                                  k_unHeight,
                                                  1};
    VkFramebuffer framebuffer;
    Require(vkCreateFramebuffer(bare.device, &framebufferInfo, nullptr, &framebuffer));

    const VkCommandBuffer commands = RecordClear(bare.device, pass, framebuffer);
    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                              .commandBufferCount = 1,
                              .pCommandBuffers = &commands};
    Require(vkQueueSubmit(bare.queue, 1, &submit, VK_NULL_HANDLE));
    Require(vkQueueWaitIdle(bare.queue));
}

CHILD_PROCESS(DrawOnce) {
    DrawOnceWithBareVulkan();
    return 0;
}

/// Milliseconds from the start of hello_xr, with nothing of the system running.
struct StartTimes_t {
    double flFirstPictureMs; ///< To the panel's first picture, which the compositor draws alone.
    double flSceneMs;        ///< To the first picture that holds hello_xr's scene.
};

/// Starts hello_xr with nothing of the system running, and ends everything that it started.
StartTimes_t StartApplication(const CPrivateFolders& folders) {
    if (!WaitFor([] { return !GetHeadsetPicture(); }))
        throw std::runtime_error("The panel of an earlier run is still there");
    const int64_t nStart = os::GetTicks();
    const auto SinceStart = [nStart](int64_t nTicks) {
        return static_cast<double>(nTicks - nStart) / 1e6;
    };
    const StartTimes_t times = [&] {
        const bench::CHelloXr application;
        const int64_t nShown = os::GetTicks();
        return StartTimes_t{SinceStart(application.FirstPictureTicks()), SinceStart(nShown)};
    }();
    folders.KillProcesses();
    return times;
}

double DrawOnceInAProgram() {
    const int64_t nStart = os::GetTicks();
    CChildProcess program = StartChild("DrawOnce");
    if (program.Wait() != 0)
        throw std::runtime_error("The bare program failed");
    return static_cast<double>(os::GetTicks() - nStart) / 1e6;
}

} // namespace

/// The first start fills the shader and pipeline caches, and is not counted. The scene fades in
/// from its first frame, under the cover that the compositor lifts as the headset is tracked, so
/// the time to the compositor's first picture is a detail of its own.
BENCH_FIGURE(start_vs_vulkan, 6.5) {
    StartApplication(folders);
    DrawOnceInAProgram();
    std::vector<double> firstPictureMs;
    bench::Measurement_t result = bench::CompareInTurns(
        [&] {
            const StartTimes_t times = StartApplication(folders);
            firstPictureMs.push_back(times.flFirstPictureMs);
            return times.flSceneMs;
        },
        DrawOnceInAProgram, k_nRounds);
    result.pchUnit = "ms";
    result.details.push_back({"start_first_picture_ms", bench::Percentile(firstPictureMs, 0.5)});
    return result;
}
