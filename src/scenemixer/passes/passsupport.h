#pragma once

// Small things that several passes need.

#include "scenemixer/passes/initfailure.h"
#include "tandril/tracking.h"
#include "vrcommon/vrrenderer/ownedresource.h"

inline constexpr std::array k_bothEyes{vr::Eye_Left, vr::Eye_Right};

/// Empty on failure.
inline COwnedTexture MakeTexture(IVRRenderer& renderer, uint32_t unWidth, uint32_t unHeight,
                                 const TextureCreateInfo& info, const void* pPixels = nullptr) {
    COwnedTexture texture(renderer, renderer.CreateTexture(unWidth, unHeight, &info));
    if (texture && pPixels)
        renderer.UpdateTexture(texture, pPixels);
    return texture;
}

/// What the views of an eye are drawn into.
inline TextureCreateInfo DescribeColorTarget(const char* pchName, bool bShareable = false) {
    return {.eFormat = TextureFormat_R8G8B8A8_SRGB,
            .flags = {.bShareable = bShareable, .bRenderable = true},
            .pchDebugName = pchName};
}

inline Viewport_t MakeViewport(uint32_t unWidth, uint32_t unHeight) {
    return {0, 0, static_cast<float>(unWidth), static_cast<float>(unHeight)};
}

/// Names the rest of the scope for graphics debuggers.
class CRendererEvent {
public:
    CRendererEvent(IVRRenderer& renderer, const char* pchName) : m_renderer(renderer) {
        renderer.BeginEvent(pchName);
    }
    CRendererEvent(const CRendererEvent&) = delete;
    ~CRendererEvent() { m_renderer.EndEvent(); }

private:
    IVRRenderer& m_renderer;
};

/// Sends the rest of the scope's commands to the immediate context.
class CImmediateScope {
public:
    explicit CImmediateScope(IVRRenderer& renderer)
        : m_renderer(renderer), m_bWasDeferred(renderer.IsUsingDeferredContext()) {
        renderer.SetUseDeferredContext(false);
    }
    CImmediateScope(const CImmediateScope&) = delete;
    ~CImmediateScope() { m_renderer.SetUseDeferredContext(m_bWasDeferred); }

private:
    IVRRenderer& m_renderer;
    const bool m_bWasDeferred;
};
