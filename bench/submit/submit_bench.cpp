/*
 * Times how long an application needs to submit both eyes' Vulkan images to the compositor,
 * against a plain copy of the same two images. CApplication holds the connection to the VR system,
 * the source images, the copy targets and the command recorder. The figure waits until a submit
 * succeeds, warms up, and then in each round times a submit, a bare copy and a copy into images
 * that other processors have just read. Medians are compared: the bare copy is the floor, and the
 * third timing goes into the details.
 */
#include "gpu/interop.h"
#include "support/figure.h"
#include "support/vulkan/applicationcommands.h"
#include "support/waitfor.h"
#include "tandril/tandril_api.h"

#include <sys/mman.h>

#include <ctime>
#include <list>
#include <thread>

using namespace vr;

namespace {

constexpr int k_nWarmUpFrames = 6;
constexpr size_t k_unFrames = 300;
constexpr std::chrono::seconds k_longestRun{10};

// Gives the nanoseconds by which the chosen clock advances while the work runs. CLOCK_MONOTONIC
// counts blocked time as well; CLOCK_THREAD_CPUTIME_ID counts only what the calling thread
// executes.
template <class TWork>
double Time(clockid_t clock, TWork work) {
    const auto now = [clock] {
        timespec time;
        clock_gettime(clock, &time);
        return time.tv_sec * 1e9 + time.tv_nsec;
    };
    const double flStart = now();
    work();
    return now() - flStart;
}

/// Reads a shared texture's memory from a thread on each processor, as the compositor's software
/// GPU reads an eye's texture: the lines are then in other processors' caches, and a write into
/// them waits for each to be taken back.
class CProcessorReads {
public:
    explicit CProcessorReads(gpu::ITexture& texture) {
        const std::optional<gpu::ExternalMemory_t> memory = gpu::ExportMemory(texture);
        if (!memory)
            throw std::runtime_error("The texture's memory is not shared");
        void* pMapped =
            mmap(nullptr, memory->ulSize, PROT_READ, MAP_SHARED, memory->descriptor.Get(), 0);
        // A mapping stays valid after its descriptor is closed, so the exported memory may go out
        // of scope with the constructor.
        if (pMapped == MAP_FAILED)
            throw std::runtime_error("The texture's memory does not map");
        m_words = {static_cast<const uint64_t*>(pMapped), memory->ulSize / sizeof(uint64_t)};
    }
    // A copy would unmap the same range a second time. Without a move constructor either, the
    // objects have to be built in place, which a std::list allows.
    CProcessorReads(const CProcessorReads&) = delete;
    ~CProcessorReads() { munmap(const_cast<uint64_t*>(m_words.data()), m_words.size_bytes()); }

    void Read() const {
        // The added word in each slice covers the remainder of the division and keeps the stride
        // above zero. With 100 words and 8 processors, unSlice is 12, so seven slices take 13
        // words and the eighth takes the last 9. hardware_concurrency may return 0, hence the
        // minimum of 1.
        const size_t unSlice = m_words.size() / std::max(std::thread::hardware_concurrency(), 1u);
        // Each jthread joins when the vector is destroyed, so Read returns only after the whole
        // mapping has been read.
        std::vector<std::jthread> threads;
        for (size_t unFirst = 0; unFirst < m_words.size(); unFirst += unSlice + 1) {
            threads.emplace_back([slice = m_words.subspan(unFirst).first(
                                      std::min(unSlice + 1, m_words.size() - unFirst))] {
                uint64_t ulSum = 0;
                for (const uint64_t ulWord : slice)
                    ulSum += ulWord;
                bench::KeepAlive(ulSum);
            });
        }
    }

private:
    std::span<const uint64_t> m_words;
};

/// A Vulkan application with two eye images of the recommended size, and two more to copy them to.
class CApplication {
public:
    CApplication() {
        if (VR_Init(VRApplication_Scene) || !SceneMixer())
            throw std::runtime_error("The system did not start");
        // CreateTexture reads m_extent, so the size has to be filled in before the first image is
        // made.
        VRSystem()->GetRecommendedRenderTargetSize(&m_extent.width, &m_extent.height);
        for (int nEye = 0; nEye < 2; ++nEye) {
            m_eyes.emplace_back(m_vk, *CreateTexture());
            const gpu::CRef<gpu::ITexture> pCopy = CreateTexture();
            // TimeCopy names this same layout for the destination of its copy; the two have to
            // agree.
            m_copies.emplace_back(m_vk, *pCopy, VK_IMAGE_LAYOUT_GENERAL);
            m_copyReads.emplace_back(*pCopy);
        }
    }
    // Runs before the members are destroyed, so the connection is closed while the images and
    // devices still exist.
    ~CApplication() { VR_ShutdownInternal(); }

    /// Both submits until their copies have run, and what the hand-off does besides waiting.
    /// Nothing while the compositor does not take frames.
    std::optional<double> TimeSubmit() {
        ISceneMixer& mixer = *SceneMixer();
        // Waiting for the frame stays outside the timed part, so the compositor's pacing does not
        // count as submit cost.
        bool bFailed = mixer.WaitGetPoses(nullptr, 0, nullptr, 0);
        const double flSubmit = Time(CLOCK_MONOTONIC, [&] {
            for (int nEye = 0; support::CApplicationImage & eye : m_eyes) {
                const Texture_t texture{&eye.data, TextureType_Vulkan, ColorSpace_Auto};
                // The compound assignment does not short-circuit: the second eye is submitted even
                // when the first one failed.
                bFailed |= mixer.Submit(EVREye(nEye++), &texture) != SceneMixerError_None;
            }
            m_vk->vkQueueWaitIdle(m_vk.GetQueue().queue);
        });
        const double flHandoff = Time(CLOCK_THREAD_CPUTIME_ID, [&] { mixer.PostPresentHandoff(); });
        // Both parts are in nanoseconds, though from different clocks, so they can be added.
        return bFailed ? std::nullopt : std::optional(flSubmit + flHandoff);
    }

    /// At the same point of a frame, so that it shares the machine with the same work.
    double TimeBareCopy() {
        SceneMixer()->WaitGetPoses(nullptr, 0, nullptr, 0);
        return TimeCopy();
    }

    /// The same copy into images that every processor has just read, as the compositor reads the
    /// textures that a submit copies into.
    double TimeCopyIntoReadImages() {
        for (const CProcessorReads& reads : m_copyReads)
            reads.Read();
        return TimeCopy();
    }

private:
    // Recording, submission and the wait for completion all fall inside the timed part, just as
    // TimeSubmit includes waiting for its queue.
    double TimeCopy() {
        return Time(CLOCK_MONOTONIC, [&] {
            m_work.Submit([&](VkCommandBuffer commands) {
                const VkImageSubresourceLayers layer{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
                const VkImageCopy region{layer, {}, layer, {}, m_extent};
                // Walks both lists in step. The constructor adds one copy for each eye, so the
                // iterator does not run past the end.
                for (auto copy = m_copies.begin(); const support::CApplicationImage& eye : m_eyes)
                    m_vk->vkCmdCopyImage(commands, eye.Get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                         copy++->Get(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
            });
            m_work.Wait();
        });
    }

    gpu::CRef<gpu::ITexture> CreateTexture() const {
        return m_pDevice->CreateTexture({.unWidth = m_extent.width,
                                         .unHeight = m_extent.height,
                                         .eFormat = gpu::EFormat::R8G8B8A8_UNorm_sRGB,
                                         .unMiscFlags = gpu::Misc_Shared});
    }

    // The order of these members matters: m_work is built from m_vk, and destruction in reverse
    // unmaps the reads and frees the images before the devices go.
    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    const support::CVulkanApplication m_vk{false};
    support::CApplicationCommands m_work{m_vk};
    VkExtent3D m_extent{0, 0, 1};
    std::list<support::CApplicationImage> m_eyes, m_copies;
    std::list<CProcessorReads> m_copyReads;
};

} // namespace

BENCH_FIGURE(submit_vs_copy, 1.5) {
    // Has to be written before CApplication is constructed, because its constructor initialises
    // the VR system.
    support::WriteFile(folders.ConfigPath("overwrite.vrsettings"),
                       support::ReadFile(support::BuildPath("testbin/gpuspeedseed.vrsettings")));
    CApplication application;
    if (!support::WaitFor([&] { return application.TimeSubmit().has_value(); }))
        throw std::runtime_error("The compositor takes no frames");

    for (int nFrame = 0; nFrame < k_nWarmUpFrames; ++nFrame)
        application.TimeSubmit();

    std::vector<double> submits, copies, readCopies;
    // Ends at 300 rounds or after ten seconds, whichever comes first; the deadline is checked only
    // between rounds. A submit that fails here makes value() throw, which fails the figure.
    for (const os::CDeadline end(k_longestRun); submits.size() < k_unFrames && !end.HasPassed();) {
        submits.push_back(application.TimeSubmit().value());
        copies.push_back(application.TimeBareCopy());
        readCopies.push_back(application.TimeCopyIntoReadImages());
    }
    const double flSubmit = bench::Percentile(submits, 0.5);
    const double flReadCopy = bench::Percentile(readCopies, 0.5);
    // A median submit of 3 ms over a median copy of 2 ms gives 1.5, exactly the limit.
    return {.flMeasured = flSubmit,
            .flFloor = bench::Percentile(copies, 0.5),
            .details = {{"submit_vs_copy_into_read_images", flSubmit / flReadCopy},
                        {"submit_vs_copy_into_read_images_floor_ns", flReadCopy}}};
}
