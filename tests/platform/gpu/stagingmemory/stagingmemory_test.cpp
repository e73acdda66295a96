// The staging memory of a large upload is given back once a few dozen submissions have passed
// without another of its size, since such an upload is mostly made once; a program that knows that
// none will come gives it back at once. What it uploaded stays.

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
/// Far fewer than the thousand after which every unused chunk goes.
constexpr int k_nLaterSubmissions = 100;

TextureDesc_t TextureOfSide(uint32_t unSide) {
    return {.unWidth = unSide,
            .unHeight = unSide,
            .eFormat = EFormat::R8G8B8A8_UNorm,
            .unBindFlags = Bind_ShaderResource};
}

/// A large texture, filled with one upload, and what the device holds without its staging.
struct StagingMemoryOfLargeUpload : StagingMemory {
    void SetUp() override {
        StagingMemory::SetUp();
        pTexture = pDevice->CreateTexture(TextureOfSide(k_unSide));
        ASSERT_TRUE(pTexture);
        ASSERT_EQ(context.WaitForIdle(), EResult::Ok);
        ulWithoutStaging = pDevice->GetStatistics().ulMemoryInUse;
        context.UpdateTexture(*pTexture, 0, nullptr, pixels.data(), 0);
        ASSERT_EQ(context.WaitForIdle(), EResult::Ok);
        ASSERT_GE(pDevice->GetStatistics().ulMemoryInUse, ulWithoutStaging + k_ulTextureBytes);
    }

    void ExpectTextureKeptItsPixels() {
        TextureDesc_t readableDesc = TextureOfSide(k_unSide);
        readableDesc.unBindFlags = 0;
        readableDesc.eUsage = EUsage::Staging;
        readableDesc.unCpuAccessFlags = CpuAccess_Read;
        const CRef<ITexture> pReadable = pDevice->CreateTexture(readableDesc);
        ASSERT_TRUE(pReadable);
        context.CopyResource(*pReadable, *pTexture);
        Mapped_t mapped;
        ASSERT_EQ(context.Map(*pReadable, 0, EMapType::Read, mapped), EResult::Ok);
        const auto* pRow = static_cast<const uint32_t*>(mapped.pData);
        EXPECT_EQ(pRow[0], pixels.front());
        EXPECT_EQ(pRow[k_unSide - 1], pixels.back());
        context.Unmap(*pReadable, 0);
    }

    const CGpuLog log;
    const CRef<IDevice> pDevice = CreateDevice();
    IContext& context = pDevice->GetImmediateContext();
    const std::vector<uint32_t> pixels = std::vector<uint32_t>(k_unSide * k_unSide, 0xff3399cc);
    CRef<ITexture> pTexture;
    uint64_t ulWithoutStaging = 0;
};

TEST_F(StagingMemoryOfLargeUpload, IsGivenBackWhenAskedAndTheContentsStay) {
    context.ReleaseUploadMemory();
    EXPECT_EQ(pDevice->GetStatistics().ulMemoryInUse, ulWithoutStaging);
    ExpectTextureKeptItsPixels();
}

TEST_F(StagingMemoryOfLargeUpload, IsGivenBackOnceLaterSubmissionsMadeNoneOfItsSize) {
    const CRef<ITexture> pSmall = pDevice->CreateTexture(TextureOfSide(16));
    ASSERT_TRUE(pSmall);
    const std::vector<uint32_t> smallPixels(16 * 16, 0xff00ff00);
    for (int nSubmission = 0; nSubmission < k_nLaterSubmissions; ++nSubmission) {
        context.UpdateTexture(*pSmall, 0, nullptr, smallPixels.data(), 0);
        context.Flush();
    }
    ASSERT_EQ(context.WaitForIdle(), EResult::Ok);
    EXPECT_LT(pDevice->GetStatistics().ulMemoryInUse, ulWithoutStaging + k_ulTextureBytes);
    ExpectTextureKeptItsPixels();
}

} // namespace
