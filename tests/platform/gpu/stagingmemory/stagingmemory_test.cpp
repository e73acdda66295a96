// The staging memory of a large upload is kept for the uploads to come, until a thousand
// submissions have passed without one; a program that knows that none will come gives it back at
// once, and what it uploaded stays.

#include "gpu/device.h"
#include "support/gpu/gpulog.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

#include <vector>

using namespace gpu;
using namespace support;

namespace {

using StagingMemory = PrivateSystem;

constexpr uint32_t k_unSide = 1024; ///< Four megabytes, more than one staging chunk holds.
constexpr uint64_t k_ulTextureBytes = uint64_t{k_unSide} * k_unSide * 4;

TEST_F(StagingMemory, OfFinishedUploadsIsGivenBackWhenAskedAndTheirContentsStay) {
    const CGpuLog log;
    const CRef<IDevice> pDevice = CreateDevice();
    IContext& context = pDevice->GetImmediateContext();
    const TextureDesc_t desc{.unWidth = k_unSide,
                             .unHeight = k_unSide,
                             .eFormat = EFormat::R8G8B8A8_UNorm,
                             .unBindFlags = Bind_ShaderResource};
    const CRef<ITexture> pTexture = pDevice->CreateTexture(desc);
    TextureDesc_t readableDesc = desc;
    readableDesc.unBindFlags = 0;
    readableDesc.eUsage = EUsage::Staging;
    readableDesc.unCpuAccessFlags = CpuAccess_Read;
    const CRef<ITexture> pReadable = pDevice->CreateTexture(readableDesc);
    ASSERT_TRUE(pTexture && pReadable);
    ASSERT_EQ(context.WaitForIdle(), EResult::Ok);
    const uint64_t ulWithoutStaging = pDevice->GetStatistics().ulMemoryInUse;

    const std::vector<uint32_t> pixels(k_unSide * k_unSide, 0xff3399cc);
    context.UpdateTexture(*pTexture, 0, nullptr, pixels.data(), 0);
    ASSERT_EQ(context.WaitForIdle(), EResult::Ok);
    EXPECT_GE(pDevice->GetStatistics().ulMemoryInUse, ulWithoutStaging + k_ulTextureBytes);

    context.ReleaseUploadMemory();
    EXPECT_EQ(pDevice->GetStatistics().ulMemoryInUse, ulWithoutStaging);

    context.CopyResource(*pReadable, *pTexture);
    Mapped_t mapped;
    ASSERT_EQ(context.Map(*pReadable, 0, EMapType::Read, mapped), EResult::Ok);
    const auto* pRow = static_cast<const uint32_t*>(mapped.pData);
    EXPECT_EQ(pRow[0], pixels.front());
    EXPECT_EQ(pRow[k_unSide - 1], pixels.back());
    context.Unmap(*pReadable, 0);
}

} // namespace
