/*
 * Shares textures and a buffer with foreign APIs, lets those read or write them, and checks the
 * result from the renderer's side. One test imports into an application's own Vulkan device, the
 * other into an OpenGL context. In both, each side must finish its work before the other touches
 * the memory, through waits or the texture's keyed mutex.
 */
#include "gpu/interop.h"
#include "support/vulkan/applicationcommands.h"

// After the renderer's headers, some of whose names its using-directives would make ambiguous.
#include "painter.h"

#define EGL_NO_X11
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

namespace {

TEST_F(Gpu, AnApplicationsVulkanDeviceCopiesBetweenImports) {
    const auto pTexture = CreateTexture({.unWidth = 2,
                                         .unHeight = 2,
                                         .eFormat = EFormat::R8G8B8A8_UNorm_sRGB,
                                         .unMiscFlags = Misc_SharedKeyedMutex});
    const auto pBuffer = m_pDevice->CreateBuffer({.unSize = 16, .unMiscFlags = Misc_Shared});
    m_pContext->UpdateBuffer(*pBuffer, 0, std::as_bytes(std::span(k_corners)));
    // The buffer has no keyed mutex, so the upload must be complete before the other device reads
    // it.
    m_pContext->WaitForIdle();

    const CVulkanApplication vk;
    const VulkanQueueData_t& queue = vk.GetQueue();
    const ForeignDevice_t foreign{
        queue.device, reinterpret_cast<PFN_vkGetDeviceProcAddr>(
                          vkGetInstanceProcAddr(queue.instance, "vkGetDeviceProcAddr"))};
    Imported_t image, buffer, refused;
    ASSERT_EQ(ImportIntoVulkan(foreign, *pTexture, image), VK_SUCCESS);
    ASSERT_EQ(ImportIntoVulkan(foreign, *pBuffer, buffer), VK_SUCCESS);
    // This import must fail with exactly one logged error, and not hand out a handle that does not
    // work.
    EXPECT_NE(ImportIntoVulkan(foreign, *m_pMaterial, refused), VK_SUCCESS);
    EXPECT_EQ(m_log.TakeErrors().size(), 1u);

    CApplicationCommands work(vk);
    ASSERT_EQ(pTexture->GetKeyedMutex()->AcquireSync(0, k_patience), EResult::Ok);
    work.Submit([&](VkCommandBuffer commands) {
        // Acquire takes both resources over from the external owner for this queue family, and
        // Release gives them back. Without the pair, Vulkan does not promise that their contents
        // survive the change of device.
        const auto change = [&](EOwnership eChange) {
            const auto ofImage = MakeOwnershipBarrier(eChange, queue.unQueueFamily, image.image,
                                                      VK_FORMAT_R8G8B8A8_SRGB);
            const auto ofBuffer = MakeOwnershipBarrier(eChange, queue.unQueueFamily, buffer.buffer);
            vk->vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 1,
                                     &ofBuffer, 1, &ofImage);
        };
        const VkBufferImageCopy copy{.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
                                     .imageExtent = {2, 2, 1}};
        change(EOwnership::Acquire);
        vk->vkCmdCopyBufferToImage(commands, buffer.buffer, image.image, VK_IMAGE_LAYOUT_GENERAL, 1,
                                   &copy);
        change(EOwnership::Release);
    });
    // The wait comes before ReleaseSync, so that whoever acquires key 0 next finds the copy done.
    m_pContext->WaitForExternal([&](Timeout_t timeout) { return work.Wait(timeout); });
    pTexture->GetKeyedMutex()->ReleaseSync(0);

    const auto pReader = CreateDevice()->OpenSharedTexture(pTexture->GetSharedHandle());
    EXPECT_EQ(pReader->GetKeyedMutex()->AcquireSync(0, k_patience), EResult::Ok);
    // A copy from a buffer moves raw bytes, so the sRGB format does not change the colours.
    EXPECT_EQ(ReadPicture(*pReader).pixels, k_corners);

    // The imported handles belong to the test, and the image and buffer go before the memory they
    // are bound to.
    vk->vkDestroyImage(queue.device, image.image, nullptr);
    vk->vkDestroyBuffer(queue.device, buffer.buffer, nullptr);
    vk->vkFreeMemory(queue.device, image.memory, nullptr);
    vk->vkFreeMemory(queue.device, buffer.memory, nullptr);
}

// The prototype is used only for its type; the function is looked up at run time, so nothing links
// against it.
#define GL_EXTENSION(name) reinterpret_cast<decltype(&name)>(eglGetProcAddress(#name))

TEST_F(Gpu, OpenGlReadsAndWritesAnImportedTexture) {
    const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, {}, nullptr);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr) && eglBindAPI(EGL_OPENGL_API));
    const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, {}, nullptr);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));

    // Not a size whose rows are packed, so that the two drivers must agree on the padding.
    constexpr uint32_t k_unWidth = 37, k_unHeight = 21;
    const auto pTexture = CreateTarget(k_unWidth, k_unHeight, Misc_Shared);
    Begin(*pTexture);
    Draw({.tint = k_blue});
    // OpenGL is given no semaphore to wait on, so the drawing has to be finished here.
    m_pContext->WaitForIdle();

    auto external = ExportMemory(*pTexture);
    ASSERT_TRUE(external);
    GLuint unMemory = 0, unName = 0;
    const GLint nTrue = GL_TRUE;
    GL_EXTENSION(glCreateMemoryObjectsEXT)(1, &unMemory);
    // Must be set before the import, which fixes the memory object's parameters.
    GL_EXTENSION(glMemoryObjectParameterivEXT)(unMemory, GL_DEDICATED_MEMORY_OBJECT_EXT, &nTrue);
    // A successful import takes ownership of the descriptor, so Release gives it up to avoid
    // closing it twice.
    GL_EXTENSION(glImportMemoryFdEXT)
    (unMemory, external->ulSize, GL_HANDLE_TYPE_OPAQUE_FD_EXT, external->descriptor.Release());
    glGenTextures(1, &unName);
    glBindTexture(GL_TEXTURE_2D, unName);
    GL_EXTENSION(glTexStorageMem2DEXT)
    (GL_TEXTURE_2D, 1, GL_RGBA8, k_unWidth, k_unHeight, unMemory, 0);

    Picture_t seen{k_unWidth, k_unHeight, Pixels(k_unWidth * k_unHeight)};
    // Rows of 37 * 4 = 148 bytes meet OpenGL's default alignment of 4, so the pixels arrive
    // without gaps.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, seen.pixels.data());
    EXPECT_TRUE(seen.IsAll(k_blue));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 30, 17, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &k_red);
    // The write must reach the shared memory before the renderer reads the same texel, at the same
    // coordinates.
    glFinish();
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(ReadPicture(*pTexture).At(30, 17), k_red);

    glDeleteTextures(1, &unName);
    GL_EXTENSION(glDeleteMemoryObjectsEXT)(1, &unMemory);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
}

} // namespace
