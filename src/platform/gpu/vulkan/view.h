#pragma once

#include "gpu/vulkan/texture.h"

namespace gpu {

/// A checked view description, with what it means for the image.
struct ResolvedView_t {
    ViewDesc_t desc;
    CImage::ViewKey_t key;
    bool bInteger = false;
    bool bMultisampled = false;
};

/// Nothing, and a log line, if the texture cannot be viewed that way.
std::optional<ResolvedView_t> ResolveView(const CTexture& texture, ViewDesc_t desc,
                                          EBindFlags eBinding);

template <typename Interface>
class CView final : public CChild<Interface> {
public:
    CView(CTexture& texture, const ResolvedView_t& view)
        : CChild<Interface>(texture.GetDevice()), m_pTexture(&texture), m_view(view) {}

    ITexture& GetTexture() const override { return *m_pTexture; }
    const ViewDesc_t& GetDesc() const override { return m_view.desc; }

    const ResolvedView_t& GetResolved() const { return m_view; }
    const ImageRange_t& GetRange() const { return m_view.key.range; }

    /// For the immediate context's thread only.
    VkImageView GetHandle(bool bArray) {
        VkImageView& handle = m_handles[bArray];
        if (!handle) {
            CImage::ViewKey_t key = m_view.key;
            key.bArray = bArray;
            handle = key.range.pImage->GetView(key);
        }
        return handle;
    }

private:
    const CHold<CTexture> m_pTexture;
    const ResolvedView_t m_view;
    std::array<VkImageView, 2> m_handles{};
};

/// Null on failure. The caller checks that the texture may be bound that way.
template <typename Interface>
CRef<Interface> CreateView(CTexture& texture, const ViewDesc_t& desc, EBindFlags eBinding) {
    const auto view = ResolveView(texture, desc, eBinding);
    return view ? new CView<Interface>(texture, *view) : nullptr;
}

using CShaderResourceView = CView<IShaderResourceView>;
using CRenderTargetView = CView<IRenderTargetView>;
using CDepthStencilView = CView<IDepthStencilView>;
using CUnorderedAccessView = CView<IUnorderedAccessView>;

} // namespace gpu
