/*
 * The application's side of image sharing with the host. After Initialize and InitDevice, a client
 * claims entries in shared memory for its session and its swapchains, and images then pass through
 * AcquireImage, WaitImage and ReleaseImage, which move a shared state from Released to Requested
 * to Client and back. The state's mutex guards the shared entries across processes, and
 * m_deviceMutex guards the interop device among this process's threads. Where both are held, the
 * device mutex is taken first.
 */
#include "lattice/compositionclient.h"

#include "lattice/fail.h"
#include "os/process.h"
#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace lattice {
namespace {

/// A host that holds an image for longer is taken to be stuck.
constexpr auto k_maxImageWait = 100ms;

/// Makes a free entry this process's; null when there is none.
template <class Entry, size_t unCount>
Entry* ClaimEntry(std::array<Entry, unCount>& entries) {
    // The caller must hold the state's mutex, or two processes could claim the same entry. An
    // entry is free when its process id is 0 or when that process has ended, so entries left
    // behind by a crash are used again. The assignment also resets the other fields to their
    // defaults.
    for (Entry& entry : entries) {
        if (!entry.unProcessId || !os::IsProcessRunning(entry.unProcessId))
            return &(entry = {.unProcessId = os::GetCurrentProcessId()});
    }
    return nullptr;
}

// Depth formats are bound as depth-stencil and others as render targets. A color format with
// storage usage gets shader resource, render target and unordered access together. The shared flag
// is what lets the texture be handed to another process.
gpu::TextureDesc_t DescribeTexture(const SwapchainDesc_t& desc) {
    return {.unWidth = desc.unWidth,
            .unHeight = desc.unHeight,
            .unArraySize = desc.unArraySize,
            .eFormat = VkFormatToDXGIFormat(desc.eFormat),
            .unSampleCount = desc.unSampleCount,
            .unBindFlags =
                gpu::Bind_ShaderResource |
                (IsDepthFormat(desc.eFormat) ? gpu::Bind_DepthStencil : gpu::Bind_RenderTarget) |
                (desc.unUsage & VK_IMAGE_USAGE_STORAGE_BIT ? gpu::Bind_UnorderedAccess : 0u),
            .unMiscFlags = gpu::Misc_Shared};
}

} // namespace

bool CCompositionClient::Initialize() {
    // A client does not create the shared memory, so this is null when there is none. Finding it
    // does not prove that the host is alive, which is why its process is checked too.
    m_pState = CSharedCompositionState::Open(CSharedCompositionState::ERole::Client);
    return (m_pState && m_pState->IsHostRunning()) ||
           LATTICE_FAIL("the display runtime's host is not running");
}

bool CCompositionClient::GetAdapterLuid(uint64_t& ulLuid) {
    // An id of 0 counts as no adapter, and is also the answer before a connection.
    ulLuid = m_pState ? m_pState->Lock()->ulAdapterLuid : 0;
    return ulLuid != 0;
}

bool CCompositionClient::InitDevice(const CVkDevice& device) {
    uint64_t ulLuid;
    // The images are shared by handle, so the device must be on the adapter that the host uses.
    if (!GetAdapterLuid(ulLuid) || device.GetPhysicalDevice().ulLuid != ulLuid)
        return LATTICE_FAIL("the device is not on the host's adapter");
    m_pDevice = CreateVulkanInteropDevice(device);
    return m_pDevice || LATTICE_FAIL("failed to create the interop device");
}

bool CCompositionClient::InitDevice(gpu::IDevice& device) {
    uint64_t ulLuid;
    if (!GetAdapterLuid(ulLuid) || device.GetAdapter().ulLuid != ulLuid)
        return LATTICE_FAIL("the device is not on the host's adapter");
    m_pDevice = CreateD3D11InteropDevice(device);
    return true;
}

bool CCompositionClient::StartSession() {
    // Needs a successful Initialize, because the state is used without a check. A second call
    // keeps the slot it already has.
    const auto state = m_pState->Lock();
    if (!m_pSlot)
        m_pSlot = ClaimEntry(state->clients);
    return m_pSlot || LATTICE_FAIL("failed to acquire compositor slot");
}

void CCompositionClient::EndSession() {
    // Tested before locking, because the destructor also comes here when Initialize never
    // succeeded and there is no state to lock.
    if (!m_pSlot)
        return;
    const auto state = m_pState->Lock();
    *std::exchange(m_pSlot, nullptr) = {};
}

CCompositionClient::CSwapchain::~CSwapchain() {
    // The shared entry is given up before the images are destroyed, so that it no longer offers
    // handles to textures that are gone.
    ReleaseSharedSlot();
    const std::lock_guard lock(m_client.m_deviceMutex);
    m_images.clear();
}

bool CCompositionClient::CSwapchain::TakeSharedSlot() {
    // Held until the end, so the host sees the new serial together with its handles and never a
    // half-filled entry.
    const auto state = m_client.m_pState->Lock();
    m_pShared = ClaimEntry(state->swapchains);
    if (!m_pShared)
        return false;
    // The counter lives in shared memory and rises under the lock, so processes do not hand out
    // the same serial.
    m_pShared->unSerial = m_unSerial = ++state->unLastSwapchainSerial;
    // The image count was limited by CreateSwapchain, so the images fit into the shared array.
    std::ranges::transform(m_images, m_pShared->images.begin(), [](const auto& pImage) {
        return SharedImage_t{.hTexture = pImage->GetTexture().GetSharedHandle(),
                             .hFence = pImage->GetFence().GetSharedHandle()};
    });
    return true;
}

void CCompositionClient::CSwapchain::ReleaseSharedSlot() {
    const auto state = m_client.m_pState->Lock();
    // There is no entry when CreateSwapchain failed before claiming one and the destructor calls
    // this.
    if (m_pShared)
        *std::exchange(m_pShared, nullptr) = {};
}

std::unique_ptr<CCompositionClient::CSwapchain>
CCompositionClient::CreateSwapchain(const SwapchainDesc_t& desc) {
    if (desc.unImageCount == 0 || desc.unImageCount > SharedSwapchain_t::k_unMaxImages) {
        LogWithLevel(LogLevel_Error, "%s: invalid swapchain image count specified: %u", __func__,
                     desc.unImageCount);
        return nullptr;
    }

    auto pSwapchain = std::make_unique<CSwapchain>(*this, desc.sDebugName);
    for (uint32_t unIndex = 0; unIndex < desc.unImageCount; ++unIndex) {
        // Locked for one image at a time, so other threads can use the device in between. It must
        // also be free before a failure return, because the swapchain's destructor locks it again.
        const std::lock_guard lock(m_deviceMutex);
        if (auto pImage = m_pDevice->CreateImage(DescribeTexture(desc))) {
            pImage->GetTexture().SetDebugName(desc.sDebugName);
            pSwapchain->m_images.push_back(std::move(pImage));
        }
    }
    // Failed images are simply missing from the list: with 2 of 3 created the sizes differ, and
    // the swapchain is destroyed with those 2.
    if (pSwapchain->m_images.size() == desc.unImageCount && pSwapchain->TakeSharedSlot())
        return pSwapchain;
    LogWithLevel(LogLevel_Error, "%s: failed to initialize swapchain", __func__);
    return nullptr;
}

bool CCompositionClient::AcquireImage(CSwapchain& swapchain, uint32_t unIndex) {
    if (swapchain.m_unLastReleased == unIndex)
        return LATTICE_FAIL("%s #%d already pending release", swapchain.m_sName.c_str(), unIndex);
    const auto state = m_pState->Lock();
    EImageState& eState = swapchain.m_pShared->images[unIndex].eState;
    // Other states stay as they are, so acquiring an image that was never released changes
    // nothing.
    if (eState == EImageState::Released)
        eState = EImageState::Requested;
    return true;
}

bool CCompositionClient::WaitImage(CSwapchain& swapchain, uint32_t unIndex,
                                   std::chrono::milliseconds timeout) {
    // Only the reference is taken here; the fields behind it are read and written under the lock.
    SharedImage_t& image = swapchain.m_pShared->images[unIndex];
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto waited = std::chrono::steady_clock::now() - start;
        {
            const auto state = m_pState->Lock();
            // The image was already taken by an earlier wait, so drawing is not begun a second
            // time.
            if (image.eState == EImageState::Client)
                return true;
            // After 100 ms the host's claim is overruled, so a stuck host cannot block the
            // application for good.
            if (image.bHostReading && waited >= k_maxImageWait) {
                LogWithLevel(LogLevel_Warning, "%s: forcing acquire of %s to avoid deadlock!",
                             __func__, swapchain.m_sName.c_str());
                image.bHostReading = false;
            }
            // Takes the image at once when the host is not reading it, and otherwise leaves the
            // request standing for the next round.
            image.eState = image.bHostReading ? EImageState::Requested : EImageState::Client;
            if (image.eState == EImageState::Client)
                break;
        }
        // Comes after the attempt, so a timeout of 0 still tries once.
        if (waited >= timeout)
            return false;
        // Wakes in time for whichever limit comes first: with a timeout of 250 ms and 30 ms gone,
        // it waits 70 ms, and the next round can then force the image. The result is positive,
        // because a round past either limit has already left the loop.
        m_pState->GetImageReturnedEvent().Wait(std::min(timeout, k_maxImageWait) - waited);
    }

    // The state's mutex is released by now, so the host is not held up while drawing begins.
    const std::lock_guard lock(m_deviceMutex);
    swapchain.m_images[unIndex]->BeginDrawing();
    return true;
}

bool CCompositionClient::ReleaseImage(CSwapchain& swapchain, uint32_t unIndex) {
    SharedImage_t& image = swapchain.m_pShared->images[unIndex];
    // This lock ends with the if statement, so it is not held during EndDrawing.
    if (const auto state = m_pState->Lock(); image.eState != EImageState::Client)
        return LATTICE_FAIL("%s #%d already pending acquire", swapchain.m_sName.c_str(), unIndex);

    const std::lock_guard lock(m_deviceMutex);
    const uint64_t ulReadyValue = swapchain.m_images[unIndex]->EndDrawing();
    // From now until another image is released, AcquireImage refuses this one.
    swapchain.m_unLastReleased = unIndex;
    // Taken while the device mutex is held, so no code may take the two in the opposite order, or
    // the threads could deadlock. Value and state change under one lock, so a reader that sees
    // Released also sees the value that belongs to this drawing.
    const auto state = m_pState->Lock();
    image.ulReadyValue = ulReadyValue;
    image.eState = EImageState::Released;
    return true;
}

} // namespace lattice
