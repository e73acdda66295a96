/// The nodes that put a rectangle at their target and draw, light or sound there, and the
/// textures that other nodes show.
#pragma once

#include "scenemixer/passes/renderlists.h"
#include "scenemixer/scenegraph/nodes/node.h"

namespace sg {

/// A rectangle in the space of its target's panel. Lengths are in metres.
class CTargetQuad : public INode {
public:
    std::string m_sTargetId;
    TargetQuad_t m_quad;

protected:
    /// Without properties the rectangle is 1 x 1, with them it is as large as they say.
    void ReadQuad(const CProperties& properties);
};

/// A rectangle of light that shines on the floor.
class CLTCQuad final : public CNode<CLTCQuad, CTargetQuad> {
public:
    float m_flDiffuseSize = 20;
    uint32_t m_unDiffuseResolution = 1024; ///< Of the blurred copy of the light's image.
    vr::HmdColor_t m_color{0.1f, 0.1f, 0.1f, 1};

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Shows the frames of the headset's camera.
class CVideoCaptureQuad final : public CNode<CVideoCaptureQuad, CTargetQuad> {
private:
    void ReadProperties(const CProperties& properties) override;
};

/// Where the sound of a channel comes from. Its id is always one of its own: senders cannot name
/// it, and it has no children.
class CAudioSource final : public CNode<CAudioSource, CTargetQuad> {
public:
    void Read(const Json::Value& json) override;

    std::string m_sName;
    std::string m_sChannel;
};

/// An image file, which other nodes name by its id: the file's name without its extension, unless
/// the node has an id of its own.
class CTexture final : public CNode<CTexture> {
public:
    static constexpr int32_t k_nNone = -1;

    int32_t m_nTextureIndex = k_nNone; ///< Among the textures of the render models.

private:
    void ReadProperties(const CProperties& properties) override;
};

} // namespace sg
