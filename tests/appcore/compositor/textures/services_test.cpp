#include "sharedtextures.h"

#include "vrcommon/images/image.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <numeric>

using gpu::EFormat;

namespace {

class CompositorTextures : public SharedTextures {
protected:
    static constexpr uint32_t k_unWidth = 8, k_unHeight = 4;

    vr::SharedTextureHandle_t Publish(EFormat eFormat, const std::vector<uint8_t>& texels) {
        const auto pTexture = m_published.emplace_back(
            m_pCompositor->CreateTexture({.unWidth = k_unWidth,
                                          .unHeight = k_unHeight,
                                          .eFormat = eFormat,
                                          .unBindFlags = gpu::Bind_ShaderResource,
                                          .unMiscFlags = gpu::Misc_Shared}));
        m_pCompositor->GetImmediateContext().UpdateTexture(*pTexture, 0, nullptr, texels.data(), 0);
        m_pCompositor->GetImmediateContext().WaitForIdle();
        return pTexture->GetSharedHandle();
    }

    /// Each byte tells its place.
    static std::vector<uint8_t> Count(size_t unPixelSize) {
        std::vector<uint8_t> bytes(k_unWidth * k_unHeight * unPixelSize);
        std::iota(bytes.begin(), bytes.end(), 0);
        return bytes;
    }

    std::vector<gpu::CRef<gpu::ITexture>> m_published;
};

TEST_F(CompositorTextures, AreReadInTheirTrueSize) {
    for (const auto& [eFormat, unPixelSize] : {std::pair{EFormat::R8_UNorm, 1},
                                               {EFormat::R16_UNorm, 2},
                                               {EFormat::R8G8B8A8_Typeless, 4},
                                               {EFormat::R16G16B16A16_UNorm, 8}}) {
        const std::vector<uint8_t> texels = Count(unPixelSize);
        const auto ulTexture = Publish(eFormat, texels);
        std::vector<uint8_t> read(texels.size());
        EXPECT_FALSE(m_manager.ReadSharedTexturePixels(ulTexture, std::span(read).subspan(1)));
        EXPECT_TRUE(m_manager.ReadSharedTexturePixels(ulTexture, read));
        EXPECT_EQ(read, texels);
        EXPECT_EQ(m_manager.ReadSharedTextureRows(ulTexture, 0, 0, 1, 1, read), unPixelSize == 4);
    }

    const auto ulTexture = Publish(EFormat::R8G8B8A8_UNorm, Count(4));
    std::vector<uint8_t> rows(8);
    EXPECT_TRUE(m_manager.ReadSharedTextureRows(ulTexture, 7, 2, 1, 2, rows));
    EXPECT_EQ(rows, (std::vector<uint8_t>{92, 93, 94, 95, 124, 125, 126, 127}));
    for (const auto [x, y, unWidth, unRows] :
         {std::array{7u, 2u, 2u, 1u}, {7u, 3u, 1u, 2u}, {~0u, 0u, 2u, 1u}, {0u, 0u, 3u, 1u}})
        EXPECT_FALSE(m_manager.ReadSharedTextureRows(ulTexture, x, y, unWidth, unRows, rows));

    uint32_t unHeight = 0;
    EXPECT_TRUE(m_manager.GetSharedTextureSize(ulTexture, nullptr, &unHeight));
    EXPECT_EQ(unHeight, k_unHeight);
    EXPECT_FALSE(m_manager.GetSharedTextureSize(0, nullptr, &unHeight));
}

TEST_F(CompositorTextures, CompressedOnesAreDecoded) {
    const Image_t image{k_unWidth, k_unHeight, Count(4)};
    for (const bool bAlpha : {false, true}) {
        const auto ulTexture = Publish(bAlpha ? EFormat::BC3_UNorm_sRGB : EFormat::BC1_UNorm_sRGB,
                                       CompressMipLevelBlocks(image, bAlpha));
        std::vector<uint8_t> read(image.pixels.size());
        ASSERT_TRUE(m_manager.ReadSharedTexturePixels(ulTexture, read));
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_NEAR(read[i], i % 4 == 3 && !bAlpha ? 255 : image.pixels[i], 12) << i;
    }
}

TEST_F(CompositorTextures, ViewsAreSharedPerDeviceAndCounted) {
    const auto ulTexture = Publish(EFormat::R8G8B8A8_Typeless, Count(4));
    void *pFirst, *pSecond, *pOther;
    ASSERT_TRUE(m_manager.GetSharedTextureView(ulTexture, m_pDevice.Get(), &pFirst));
    ASSERT_TRUE(
        m_manager.GetSharedTextureView(ulTexture, Draw(EApi::D3D11).texture.pHandle, &pSecond));
    ASSERT_TRUE(m_manager.GetSharedTextureView(ulTexture, m_pCompositor.Get(), &pOther));
    EXPECT_TRUE(pFirst == pSecond && pFirst != pOther);

    for (const bool bHeld : {true, true, false}) {
        vr::SharedTextureHandle_t ulReleased = 0;
        EXPECT_EQ(m_manager.ReleaseSharedTextureView(pFirst, &ulReleased), bHeld);
        EXPECT_EQ(ulReleased, bHeld ? ulTexture : 0);
    }

    SharedTextureView_t view;
    ASSERT_TRUE(m_manager.CreateSharedTextureView(ulTexture, m_pDevice.Get(), view));
    EXPECT_EQ(static_cast<gpu::IShaderResourceView*>(view.pView)->GetDesc().eFormat,
              EFormat::R8G8B8A8_UNorm_sRGB);
    ReleaseNativeTextureHandle(view.pView);
}

TEST_F(CompositorTextures, OpenInOpenGL) {
    const auto ulTexture = Publish(EFormat::R8G8B8A8_UNorm_sRGB, Count(4));
    uint32_t unName = 0;
    void* pInterop = nullptr;
    EXPECT_FALSE(m_manager.OpenSharedTextureGL(ulTexture, &unName, &pInterop));
    MakeGLContext();
    ASSERT_TRUE(m_manager.OpenSharedTextureGL(ulTexture, &unName, &pInterop));

    std::vector<uint8_t> read(Count(4).size());
    m_manager.LockGLSharedTexture(pInterop);
    glGetTextureImage(unName, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.size(), read.data());
    m_manager.UnlockGLSharedTexture(pInterop);
    EXPECT_EQ(read, Count(4));

    vr::SharedTextureHandle_t ulReleased = 0;
    EXPECT_TRUE(m_manager.ReleaseSharedTextureGL(unName, pInterop, &ulReleased));
    EXPECT_EQ(ulReleased, ulTexture);
    EXPECT_FALSE(glIsTexture(unName));
    EXPECT_FALSE(m_manager.ReleaseSharedTextureGL(unName, pInterop, nullptr));
}

} // namespace
