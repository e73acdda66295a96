#pragma once

#include "vrcommon/vrrenderer/ivrrenderer.h"

#include <utility>

/// Owns a renderer resource and destroys it through its renderer, which must outlive it.
/// Converts to the plain pointer that the renderer's operations and descriptions take.
template <class TResource, void (IVRRenderer::*Destroy)(TResource*&)>
class COwnedResource {
public:
    COwnedResource() = default;
    COwnedResource(IVRRenderer& renderer, TResource* pResource)
        : m_pRenderer(&renderer), m_pResource(pResource) {}
    COwnedResource(COwnedResource&& other) noexcept
        : m_pRenderer(other.m_pRenderer), m_pResource(other.Release()) {}
    COwnedResource& operator=(COwnedResource&& other) noexcept {
        if (this != &other) {
            Reset();
            m_pRenderer = other.m_pRenderer;
            m_pResource = other.Release();
        }
        return *this;
    }
    ~COwnedResource() { Reset(); }

    void Reset() {
        if (TResource* pResource = Release())
            (m_pRenderer->*Destroy)(pResource);
    }
    [[nodiscard]] TResource* Release() { return std::exchange(m_pResource, nullptr); }

    /// The pointer itself, for the renderer's Resize operations to replace.
    TResource*& Slot(IVRRenderer& renderer) {
        if (m_pRenderer != &renderer)
            Reset();
        m_pRenderer = &renderer;
        return m_pResource;
    }

    TResource* Get() const { return m_pResource; }
    TResource* operator->() const { return m_pResource; }
    operator TResource*() const { return m_pResource; }

private:
    IVRRenderer* m_pRenderer = nullptr;
    TResource* m_pResource = nullptr;
};

// COwnedVertexBuffer, COwnedTexture, COwnedSampler and so on.
#define VR_OWNED_RESOURCE(Kind)                                                                    \
    using COwned##Kind = COwnedResource<IVRRenderer::Kind, &IVRRenderer::Destroy##Kind>;
VR_RENDERER_RESOURCES(VR_OWNED_RESOURCE)
#undef VR_OWNED_RESOURCE
