/*
 * Turns updates and copies of buffers and textures into Vulkan copy commands within the batch
 * being recorded. The update and copy calls check their ranges before anything is recorded.
 * Texture work is then split by plane and goes through CopyPlane, while buffer work ends in
 * CopyBytes. Both get their command stream from Prepare, which marks the storage as used and sets
 * up the barriers, so it has to run before the copy command. Bytes from the CPU pass through
 * upload memory unless a buffer can take them directly. A texture's side of a copy may be an image
 * or rows in a staging buffer, and Surface_t and Region_t carry either form.
 */
#include "gpu/vulkan/transferrecorder.h"

#include <algorithm>
#include <cstring>

namespace gpu {
namespace {

// The sum is made in 64 bits, so a 32-bit offset and a 32-bit size cannot wrap round and pass the
// test.
bool Holds(const CBuffer& buffer, uint64_t ulOffset, uint64_t ulSize) {
    return ulOffset + ulSize <= buffer.GetDesc().unSize;
}

// The subtraction is unsigned, so the box must not be inverted. CopyTexture and GetUpdateBox turn
// such boxes away before their size is taken.
VkExtent2D GetSize(const Box_t& box) {
    return {box.unRight - box.unLeft, box.unBottom - box.unTop};
}

Box_t GetWholeBox(const CTexture& texture, uint32_t unSubresource) {
    const VkExtent2D extent = texture.GetExtent(unSubresource);
    return {0, 0, extent.width, extent.height};
}

// A corner has to suit the blocks of each plane, not just the first. With blocks of 4 by 4 pixels,
// x = 8 passes and x = 6 does not. The far corner is not looked at here, since CopyPlane rounds
// sizes up to whole blocks.
bool StartsOnBlock(const CTexture& texture, uint32_t unX, uint32_t unY) {
    return std::ranges::all_of(texture.GetPlanes(), [&](const Plane_t& plane) {
        return unX % plane.unBlockWidth == 0 && unY % plane.unBlockHeight == 0;
    });
}

// A staging texture has no image, so it counts as not depth whatever its format is.
bool IsDepthImage(const CTexture& texture) {
    return texture.GetImage() && texture.GetImage()->IsDepth();
}

/// Vulkan copies between two depth images or two colour images, but not from one to the other.
bool CanCopy(const CTexture& destination, const CTexture& source) {
    // The families must match because CopyTexture walks both textures by the source's planes. The
    // depth test applies only between two images; a staging buffer on either side passes it.
    return destination.GetFormat().eFamily == source.GetFormat().eFamily &&
           destination.GetDesc().unSampleCount == source.GetDesc().unSampleCount &&
           (!destination.GetImage() || !source.GetImage() ||
            IsDepthImage(destination) == IsDepthImage(source));
}

/// How much of a length, from these starts, lies within both extents.
uint32_t FitLength(uint32_t unLength, uint32_t unStartA, uint32_t unExtentA, uint32_t unStartB,
                   uint32_t unExtentB) {
    // This comes first because the subtractions below would wrap for a start beyond its extent. A
    // length of 64 from 200 in an extent of 256, going to 0 in an extent of 32, gives min(64, 56,
    // 32) = 32.
    if (unStartA >= unExtentA || unStartB >= unExtentB)
        return 0;
    return std::min({unLength, unExtentA - unStartA, unExtentB - unStartB});
}

/// A rectangle of a surface, in the terms that Vulkan's copies ask for.
struct Region_t {
    // For an image the first three members are set, in texels. For rows only bufferOffset is set
    // and the extent stays zero, so CopyPlane must take the extent from the image side.
    VkImageSubresourceLayers layers{};
    VkOffset3D offset{};
    VkExtent3D extent{};
    VkDeviceSize bufferOffset = 0;
};

// Goes from pixels to blocks, and from blocks to texels or bytes. Take pixel (8, 4). With 4 by 4
// pixel blocks that are 4 texels across and 8 bytes large, it is block (2, 1): texel (8, 4) of an
// image, or one row pitch plus 16 bytes into rows. If a block of 2 by 2 pixels is a single texel,
// it is block (4, 2) and also texel (4, 2).
Region_t Locate(const Plane_t& plane, const Surface_t& surface, uint32_t unX, uint32_t unY,
                VkExtent2D blocks) {
    const uint32_t unBlockX = unX / plane.unBlockWidth;
    const uint32_t unBlockY = unY / plane.unBlockHeight;
    if (!surface.image) {
        // The row number is widened first, so that a large surface does not overflow 32 bits in
        // the product.
        return {.bufferOffset = surface.rows.ulOffset + uint64_t{unBlockY} * surface.unRowPitch +
                                unBlockX * plane.unBlockBytes};
    }
    const ImageRange_t& range = surface.image;
    const uint32_t unScale = plane.unTexelsAcrossBlock;
    const VkExtent2D whole = range.pImage->GetExtent(range.unFirstMip);
    // The extent is cut at the edge of the mip, as Vulkan does not let a copy region reach past
    // it. A mip 10 texels wide with blocks of 4 takes 3 blocks, which is 12 texels, and the extent
    // becomes 10.
    return {.layers = {range.pImage->GetAspectMask(), range.unFirstMip, range.unFirstLayer, 1},
            .offset = {static_cast<int32_t>(unBlockX * unScale),
                       static_cast<int32_t>(unBlockY * unScale), 0},
            .extent = {std::min(blocks.width * unScale, whole.width - unBlockX * unScale),
                       std::min(blocks.height * unScale, whole.height - unBlockY * unScale), 1}};
}

/// Only depth, and no stencil, passes between an image and rows.
VkBufferImageCopy DescribeRowCopy(const Plane_t& plane, Region_t image, const Region_t& rows,
                                  uint32_t unRowPitch) {
    // Vulkan takes a single aspect in a copy between a buffer and an image, so depth and stencil
    // cannot go together.
    image.layers.aspectMask &= ~VK_IMAGE_ASPECT_STENCIL_BIT;
    // Vulkan counts the row length in texels, not bytes. A pitch of 256 bytes with 8-byte blocks
    // of 4 texels is 32 blocks, so 128 texels.
    return {.bufferOffset = rows.bufferOffset,
            .bufferRowLength = unRowPitch / plane.unBlockBytes * plane.unTexelsAcrossBlock,
            .imageSubresource = image.layers,
            .imageOffset = image.offset,
            .imageExtent = image.extent};
}

} // namespace

std::optional<Box_t> GetUpdateBox(const CTexture& texture, uint32_t unSubresource,
                                  const Box_t* pBox) {
    const Box_t whole = GetWholeBox(texture, unSubresource);
    const Box_t box = pBox ? *pBox : whole;
    // An update's box must lie wholly inside the subresource, whereas CopyTexture trims its box to
    // fit. Empty and inverted boxes, multisampled textures and this one depth-stencil family are
    // refused too.
    if (unSubresource >= texture.GetSubresourceCount() || texture.GetDesc().unSampleCount > 1 ||
        texture.GetFormat().eFamily == EFormat::R32G8X24_Typeless || box.unLeft >= box.unRight ||
        box.unTop >= box.unBottom || box.unRight > whole.unRight || box.unBottom > whole.unBottom ||
        !StartsOnBlock(texture, box.unLeft, box.unTop))
        return std::nullopt;
    return box;
}

// UpdateTexture packs by this pitch and Upload works it out again to read the rows, so the two
// agree only as long as both come here.
Pitch_t GetBoxPitch(const CTexture& texture, const Box_t& box) {
    return GetPackedPitch(texture.GetDesc().eFormat, GetSize(box).width, GetSize(box).height);
}

void PackRows(std::byte* pPacked, const Pitch_t& packed, const void* pRows, uint32_t unRowPitch) {
    // Rows that already lie end to end go over in one piece.
    if (unRowPitch == 0 || unRowPitch == packed.unRow) {
        std::memcpy(pPacked, pRows, packed.ulSlice);
        return;
    }
    const auto* pRow = static_cast<const std::byte*>(pRows);
    // Only the packed part of each row is read, so the source needs no padding after its last row.
    // With packed rows of 100 bytes and a pitch of 128, a slice of 300 bytes reads from 0, 128 and
    // 256 and writes to 0, 100 and 200. The slice has to be a whole number of rows.
    for (uint64_t ulDone = 0; ulDone < packed.ulSlice; ulDone += packed.unRow, pRow += unRowPitch)
        std::memcpy(pPacked + ulDone, pRow, packed.unRow);
}

/// Chooses the stream for a copy and records its barrier. The copy goes into the prologue if that
/// saves ending an open render pass and nothing in the batch can tell the difference: the main
/// commands have not used either side yet, and the prologue keeps the order of the copies in it.
/// Otherwise it comes next in the main commands, ahead of the clears that wait for a pass on
/// other images.
CCommandStream& CTransferRecorder::Prepare(const Surface_t& destination, const Surface_t& source) {
    // An upload source need not be free. Its chunk is shared by many slices, so the main commands
    // may well have used other parts of it already.
    const bool bEarly =
        m_passes.GetOpen() && m_recorder.IsFreeForPrologue(destination.GetStorage()) &&
        (source.GetStorage().IsUpload() || m_recorder.IsFreeForPrologue(source.GetStorage()));
    if (bEarly) {
        m_recorder.UseInPrologue(destination.GetStorage());
        m_recorder.UseInPrologue(source.GetStorage());
    } else {
        // A side that is rows passes an empty image range here.
        m_passes.EndFor(std::array{destination.image, source.image});
        m_recorder.Use(destination.GetStorage());
        m_recorder.Use(source.GetStorage());
    }

    CCommandStream& stream = bEarly ? m_recorder.GetPrologue() : m_recorder.GetMain();
    const auto require = [&](const Surface_t& surface, EUse eUse) {
        if (surface.image)
            stream.Require(surface.image, eUse);
        else
            stream.Require(*surface.rows.pStorage, eUse);
    };
    require(destination, EUse::CopyDestination);
    require(source, EUse::CopySource);
    stream.PrepareCopy();
    return stream;
}

void CTransferRecorder::CopyBytes(BufferSlice_t destination, BufferSlice_t source,
                                  uint64_t ulSize) {
    // An empty slice on either side ends the copy without a log line or a barrier.
    if (!destination || !source)
        return;
    const VkBufferCopy copy{source.ulOffset, destination.ulOffset, ulSize};
    m_vk.vkCmdCopyBuffer(Prepare({.rows = destination}, {.rows = source}), source.pStorage->Get(),
                         destination.pStorage->Get(), 1, &copy);
}

void CTransferRecorder::UpdateBuffer(CBuffer& buffer, uint32_t unOffset,
                                     std::span<const std::byte> data) {
    if (!Holds(buffer, unOffset, data.size()))
        return LogDropped("UpdateBuffer", "the bytes do not fit");
    // The bounds were checked first, so an empty update beyond the end is still logged. A streamed
    // buffer may take the bytes itself, and then no command is recorded.
    if (data.empty() || buffer.TryUpdateStreamed(unOffset, data))
        return;

    const BufferSlice_t destination{buffer.MoveToStorage(), unOffset};
    // Writing straight into mapped storage is only right once the last batch to use it has
    // finished. Before that, the GPU could still read the old bytes or see the new ones too early.
    if (destination.pStorage->GetMapped() &&
        m_recorder.IsFinished(destination.pStorage->GetLastBatch())) {
        std::memcpy(destination.GetMapped(), data.data(), data.size());
    } else if (const auto upload = m_recorder.AllocateUpload(data.size(), sizeof(uint32_t))) {
        // The copy takes its place among the recorded commands, so work recorded earlier still
        // sees the old contents. Without upload memory the update does not happen.
        std::memcpy(upload.GetMapped(), data.data(), data.size());
        CopyBytes(destination, upload, data.size());
    }
}

void CTransferRecorder::CopyBuffer(CBuffer& destination, uint32_t unDestinationOffset,
                                   CBuffer& source, uint32_t unSourceOffset, uint32_t unSize) {
    // Two ranges of the same buffer are refused even if they do not overlap.
    if (&destination == &source || !Holds(destination, unDestinationOffset, unSize) ||
        !Holds(source, unSourceOffset, unSize))
        return LogDropped("CopyBufferRegion", "it needs two buffers that hold the range");
    if (unSize == 0)
        return;
    // A streamed source has its contents in a shadow that the CPU can read, so the copy becomes an
    // ordinary update and the source stays streamed.
    if (source.IsStreamed()) {
        return UpdateBuffer(destination, unDestinationOffset,
                            source.GetShadow().subspan(unSourceOffset, unSize));
    }

    const uint32_t unWhole = destination.GetDesc().unSize;
    // A partial copy must keep the bytes around it. The old contents are taken as a slice before
    // the buffer moves, then copied whole into its storage. For 16 bytes into a streamed buffer of
    // 256, that is a copy of 256 and then one of 16. A copy that covers the whole buffer skips
    // this step.
    if (destination.IsStreamed() && unSize < unWhole) {
        const BufferSlice_t before = destination.GetSlice(m_recorder);
        CopyBytes({destination.MoveToStorage()}, before, unWhole);
    }
    CopyBytes({destination.MoveToStorage(), unDestinationOffset},
              {source.MoveToStorage(), unSourceOffset}, unSize);
}

void CTransferRecorder::CopyPlane(const Plane_t& plane, const Corner_t& to, const Corner_t& from,
                                  VkExtent2D size) {
    // Sizes come in pixels and a partly covered block counts as a whole one: 10 pixels across
    // blocks of 4 make 3.
    const VkExtent2D blocks{DivideRoundingUp(size.width, plane.unBlockWidth),
                            DivideRoundingUp(size.height, plane.unBlockHeight)};
    const Region_t target = Locate(plane, to.surface, to.unX, to.unY, blocks);
    const Region_t origin = Locate(plane, from.surface, from.unX, from.unY, blocks);
    const CImage* pTo = to.surface.image.pImage;
    const CImage* pFrom = from.surface.image.pImage;
    // Between images the two extents can differ, as each is cut at its own mip's edge. One 4-texel
    // block from a mip 2 texels wide into a wider one gives 2 and 4, and only 2 may be copied.
    const VkExtent3D written =
        pFrom ? VkExtent3D{std::min(origin.extent.width, target.extent.width),
                           std::min(origin.extent.height, target.extent.height), 1}
              : target.extent;
    // A clear that the copy covers whole is no fill of its own. Rows never reach a stencil, so a
    // depth image's clear stays.
    if (pTo && !pTo->IsDepth() && target.offset.x == 0 && target.offset.y == 0) {
        // The drop has to come before Prepare, which ends the passes that concern this image and
        // could carry the clear out.
        const VkExtent2D whole = pTo->GetExtent(to.surface.image.unFirstMip);
        if (written.width == whole.width && written.height == whole.height)
            m_passes.Drop(to.surface.image);
    }
    const VkCommandBuffer commands = Prepare(to.surface, from.surface);

    if (pTo && pFrom) {
        // The layouts named in these commands are those of the same two uses that Prepare has just
        // required, and they have to stay in step with it.
        const VkImageCopy copy{origin.layers, origin.offset, target.layers, target.offset, written};
        m_vk.vkCmdCopyImage(commands, pFrom->Get(), pFrom->GetLayout(EUse::CopySource), pTo->Get(),
                            pTo->GetLayout(EUse::CopyDestination), 1, &copy);
    } else if (pTo) {
        const auto copy = DescribeRowCopy(plane, target, origin, from.surface.unRowPitch);
        m_vk.vkCmdCopyBufferToImage(commands, from.surface.rows.pStorage->Get(), pTo->Get(),
                                    pTo->GetLayout(EUse::CopyDestination), 1, &copy);
    } else if (pFrom) {
        const auto copy = DescribeRowCopy(plane, origin, target, to.surface.unRowPitch);
        m_vk.vkCmdCopyImageToBuffer(commands, pFrom->Get(), pFrom->GetLayout(EUse::CopySource),
                                    to.surface.rows.pStorage->Get(), 1, &copy);
    } else {
        std::vector<VkBufferCopy> rows;
        // Each row of blocks is a region of its own because the two pitches may differ. With
        // pitches of 256 and 320, the second row is read 256 bytes on and written 320 bytes on.
        // The 64-bit counter keeps the products from overflowing.
        for (uint64_t i = 0; i < blocks.height; ++i) {
            rows.push_back({origin.bufferOffset + i * from.surface.unRowPitch,
                            target.bufferOffset + i * to.surface.unRowPitch,
                            blocks.width * plane.unBlockBytes});
        }
        m_vk.vkCmdCopyBuffer(commands, from.surface.rows.pStorage->Get(),
                             to.surface.rows.pStorage->Get(), blocks.height, rows.data());
    }
}

void CTransferRecorder::UpdateTexture(CTexture& texture, uint32_t unSubresource, const Box_t* pBox,
                                      const void* pData, uint32_t unRowPitch) {
    const auto box = GetUpdateBox(texture, unSubresource, pBox);
    if (!box || !pData)
        return LogDropped("UpdateTexture", "the texture cannot take that rectangle");
    const Pitch_t packed = GetBoxPitch(texture, *box);
    if (const auto upload = m_recorder.AllocateUpload(packed.ulSlice, k_unImageDataAlignment)) {
        // The caller's pitch ends here. From now on the rows are packed, as Upload expects.
        PackRows(upload.GetMapped(), packed, pData, unRowPitch);
        Upload(texture, unSubresource, *box, upload);
    }
}

void CTransferRecorder::Upload(CTexture& texture, uint32_t unSubresource, const Box_t& box,
                               BufferSlice_t rows) {
    const uint32_t unRowPitch = GetBoxPitch(texture, box).unRow;
    // The planes' rows follow each other in the slice and share one pitch. The source corner stays
    // at zero, because the rows begin with the box and not with the texture.
    for (uint32_t i = 0; const Plane_t& plane : texture.GetPlanes()) {
        CopyPlane(plane, {texture.GetSurface(unSubresource, i++), box.unLeft, box.unTop},
                  {{.rows = rows, .unRowPitch = unRowPitch}}, GetSize(box));
        // The step is the pitch times the box's height in pixels. For a box 32 pixels high with a
        // pitch of 64, the second plane starts 2048 bytes after the first.
        rows = rows.After(uint64_t{unRowPitch} * GetSize(box).height);
    }
}

void CTransferRecorder::CopyTexture(CTexture& destination, uint32_t unDestinationSubresource,
                                    uint32_t unX, uint32_t unY, CTexture& source,
                                    uint32_t unSourceSubresource, const Box_t* pSourceBox) {
    // Copies between different subresources of one texture are let through; a subresource onto
    // itself is not.
    if (unDestinationSubresource >= destination.GetSubresourceCount() ||
        unSourceSubresource >= source.GetSubresourceCount() ||
        (&destination == &source && unDestinationSubresource == unSourceSubresource))
        return LogDropped("A texture copy", "it needs two subresources that exist");

    const Box_t box = pSourceBox ? *pSourceBox : GetWholeBox(source, unSourceSubresource);
    if (box.unLeft >= box.unRight || box.unTop >= box.unBottom)
        return;
    const VkExtent2D from = source.GetExtent(unSourceSubresource);
    const VkExtent2D to = destination.GetExtent(unDestinationSubresource);
    // The size is trimmed to what both subresources hold, and a copy that falls wholly outside
    // ends quietly below. The box was found not to be inverted above, which GetSize needs.
    const VkExtent2D size{FitLength(GetSize(box).width, box.unLeft, from.width, unX, to.width),
                          FitLength(GetSize(box).height, box.unTop, from.height, unY, to.height)};
    if (size.width == 0 || size.height == 0)
        return;
    if (!CanCopy(destination, source) || !StartsOnBlock(destination, unX, unY) ||
        !StartsOnBlock(source, box.unLeft, box.unTop)) {
        // A mismatched copy of a single pixel is dropped without a log line.
        if (size.width > 1 || size.height > 1)
            LogDropped("A texture copy", "the formats, sample counts or blocks do not match");
        return;
    }

    for (uint32_t i = 0; i < source.GetPlanes().unCount; ++i) {
        // The size stays in pixels of the whole texture for each plane, and CopyPlane converts it
        // to that plane's blocks.
        CopyPlane(source.GetPlanes().planes[i],
                  {destination.GetSurface(unDestinationSubresource, i), unX, unY},
                  {source.GetSurface(unSourceSubresource, i), box.unLeft, box.unTop}, size);
    }
}

} // namespace gpu
