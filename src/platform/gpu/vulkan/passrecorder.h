#pragma once

#include "gpu/vulkan/passcache.h"
#include "gpu/vulkan/recorder.h"

#include <span>

namespace gpu {

/// Opens and closes render passes. A pass stays open for as long as the same targets are drawn to,
/// and a clear waits for the next pass on its target, which then begins with it.
class CPassRecorder {
public:
    CPassRecorder(const CLogicalDevice& vk, CRecorder& recorder)
        : m_vk(vk), m_recorder(recorder), m_cache(vk) {}

    /// Null while no pass is open.
    const Framebuffer_t* GetOpen() const { return m_pOpen; }

    /// Null if the attachments do not go together.
    const Framebuffer_t* Begin(const Attachments& attachments);

    /// Closes the pass and records the waiting clears, for a command that needs them done.
    void End();
    /// Closes the pass and records the waiting clears of the images that a copy touches, as
    /// transfers like the copy where the image's own format takes the colour: on a software GPU a
    /// pass for a clear alone wakes all of its rasteriser threads. The others still wait for their
    /// passes, which begin with them: the copy cannot tell.
    void EndFor(std::span<const ImageRange_t> touched);

    void Clear(const ImageRange_t& range, const VkClearValue& value);
    /// The clears that wait for the range, within it, are never recorded: the range is about to
    /// be written whole, texel by texel, or keeps what it holds.
    void Drop(const ImageRange_t& range);
    void Resolve(const ImageRange_t& destination, const ImageRange_t& source);

private:
    struct Clear_t {
        ImageRange_t range;
        VkClearValue value;
    };
    using ClearValues = std::array<std::optional<VkClearValue>, k_unAttachmentPlaces>;

    void Open(const Attachments& attachments, const Framebuffer_t& framebuffer,
              const ClearValues& clears);
    void Close();
    void RecordClears(std::span<const Clear_t> clears);
    /// False where the clear needs a pass.
    bool RecordTransferClear(const Clear_t& clear);

    const CLogicalDevice& m_vk;
    CRecorder& m_recorder;
    CPassCache m_cache;
    const Framebuffer_t* m_pOpen = nullptr;
    Attachments m_attachments;
    std::vector<Clear_t> m_clears; ///< None overlap, and there are none while a pass is open.
};

} // namespace gpu
