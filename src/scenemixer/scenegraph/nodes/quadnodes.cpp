/*
 * Fills the quad and texture nodes from their JSON properties. The two drawn quads share ReadQuad
 * for the rectangle and return early without an object, so their defaults survive. CAudioSource
 * replaces Read itself and takes a fresh id from NextSGID before it looks at its properties.
 * CTexture turns a source path into an index among the render models' textures.
 */
#include "scenemixer/scenegraph/nodes/quadnodes.h"

#include "scenemixer/scenegraph/nodes/properties.h"
#include "tandril/internal/rendermodelsinternal.h"
#include "vrcommon/context/interfacecontext.h"

#include <algorithm>
#include <filesystem>

namespace sg {

void CTargetQuad::ReadQuad(const CProperties& properties) {
    // Cleared so that the default size lasts only in nodes without properties, whose callers
    // return before this call.
    m_quad.flWidth = 0;
    m_quad.flHeight = 0;
    properties.Defaulted("width", m_quad.flWidth);
    properties.Defaulted("height", m_quad.flHeight);
    properties.Typed("near-z", m_quad.flNearZ);
    properties.Typed("far-z", m_quad.flFarZ);
    properties.Typed("debug", m_quad.bDebug);
}

void CLTCQuad::ReadProperties(const CProperties& properties) {
    if (!properties.IsObject())
        return;
    properties.Typed("target-id", m_sTargetId);
    ReadQuad(properties);
    properties.Typed("diffuse-size", m_flDiffuseSize);
    if (properties["diffuse-resolution"].isNumeric())
        m_unDiffuseResolution = JsonAsUint32(properties["diffuse-resolution"]);
    ReadColor(properties["color"], m_color);
}

void CVideoCaptureQuad::ReadProperties(const CProperties& properties) {
    if (!properties.IsObject())
        return;
    properties.Typed("target-id", m_sTargetId);
    ReadQuad(properties);
}

void CAudioSource::Read(const Json::Value& json) {
    m_SGID = NextSGID();
    const CProperties properties(JsonMember(json, "properties"));
    properties.Typed("name", m_sName);
    properties.Typed("channel", m_sChannel);
    properties.Typed("debug", m_quad.bDebug);
}

void CTexture::ReadProperties(const CProperties& properties) {
    std::string sSource;
    if (!properties.Typed("source", sSource))
        return;
    // Makes stem() work on any platform: "a\b.png" becomes "a/b.png" and yields the id "b".
    std::ranges::replace(sSource, '\\', '/');
    vr::IVRRenderModelsInternal* pRenderModels = vr_internal::VRRenderModelsInternal();
    if (sSource.empty() || !pRenderModels)
        return;
    const vr::TextureOptions_t options{
        .bGenerateMips = true, .bAllowCompression = true, .bPremultiplyAlpha = false};
    m_nTextureIndex = pRenderModels->FindOrAddTextureFile(sSource.c_str(), &options);
    // An id that is already set wins, and a texture that was not added names nothing.
    if (m_nTextureIndex != k_nNone && m_sId.empty())
        m_sId = std::filesystem::path(sSource).stem().string();
}

} // namespace sg
