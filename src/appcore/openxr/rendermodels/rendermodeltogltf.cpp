/*
 * Turns a render model into a binary glTF file held in a string. Convert has ComputeModel choose
 * the meshes, one for each named component or the whole model if there are no names, and CDocument
 * adds a node for each. Loaded bytes are copied into one buffer, and views and accessors refer to
 * them by offset and index. The asset cache finds a model's UUID by the checksum of the result, so
 * a change to the names, the order of the parts or the settings written here gives models new
 * UUIDs.
 */
#include "appcore/openxr/rendermodels/rendermodeltogltf.h"

#include "tandril/internal/rendermodelsinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/thread.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <memory>
#include <span>
#include <sstream>

using namespace vr;

namespace {

// Written into each file and so part of its checksum: with another text here, the UUIDs already
// saved in the settings no longer match.
constexpr char k_pchGenerator[] = "Lumetra@2.15.6";

// Lets a mesh be released on every way out of ComputeComponentNode. unique_ptr does not call it
// for null.
struct FreeMesh_t {
    void operator()(RenderModelMesh_t* pMesh) const {
        vr_internal::VRRenderModels()->FreeRenderModel(pMesh);
    }
};
using MeshPtr = std::unique_ptr<RenderModelMesh_t, FreeMesh_t>;

// Blocks until the load has finished or failed, polling with a short sleep. The caller owns the
// mesh, and null stands for a failure that is already logged.
MeshPtr LoadMesh(const std::string& sModel) {
    IVRRenderModels& models = *vr_internal::VRRenderModels();
    RenderModelMesh_t* pMesh = nullptr;
    EVRRenderModelError eError;
    while ((eError = models.LoadRenderModel_Async(sModel.c_str(), &pMesh)) ==
           VRRenderModelError_Loading)
        ThreadSleep(1);
    if (!eError)
        return MeshPtr(pMesh);
    LogInfo("[RenderModelConverter] Failed to load render model: %s",
            models.GetRenderModelErrorName(eError));
    LogInfo("[RenderModelConverter] Failed to load render model when computing component node.");
    return nullptr;
}

/// Gives the new element's index.
template <class Element>
int Append(std::vector<Element>& list, Element element) {
    list.push_back(std::move(element));
    // glTF parts refer to each other by index, so this number is the link: an element added to a
    // list of two gets 2.
    return int(list.size()) - 1;
}

/// A glTF document that grows node by node, with all its data in one buffer.
class CDocument {
public:
    // The only buffer. Store relies on its being there, and AddView refers to it as number 0.
    CDocument() { m_model.buffers.emplace_back().name = "bindata"; }

    /// A failure leaves the document as it was.
    bool ComputeComponentNode(const std::string& sNode, const std::string& sModel);

    bool HasNodes() const { return !m_model.nodes.empty(); }
    std::string Finish(const std::string& sScene);

private:
    // Offsets and not pointers, because the buffer can move in memory whenever it grows.
    struct Range_t {
        size_t unOffset;
        size_t unLength;
    };

    struct Texture_t {
        std::vector<uint8_t> bytes;
        std::string sMimeType;
        std::optional<Range_t> stored; ///< Once it is in the buffer.
    };

    Texture_t* LoadTexture(TextureID_t nTextureId);

    /// Pads to a multiple of four bytes, which the range includes.
    Range_t Store(std::span<const std::byte> bytes);

    int AddView(const std::string& sName, Range_t range, int nTarget = 0, size_t unStride = 0);
    int AddMaterial(const std::string& sNode, Texture_t& texture);
    int AddIndices(const std::string& sNode, const RenderModelMesh_t& mesh);

    template <class Vector>
    int AddAttribute(const std::string& sName, int nView,
                     std::span<const RenderModelVertex_t> vertices,
                     Vector RenderModelVertex_t::*pMember, size_t unOffset);

    tinygltf::Model m_model;
    // Shared by the components of one document. A map keeps its elements in place, so a pointer
    // from LoadTexture stays valid when more textures are added.
    std::map<TextureID_t, Texture_t> m_textures;
};

// Gives null on failure. Only successes are kept, so the next component with the same texture
// tries to load it again.
CDocument::Texture_t* CDocument::LoadTexture(TextureID_t nTextureId) {
    if (const auto iKnown = m_textures.find(nTextureId); iKnown != m_textures.end())
        return &iKnown->second;
    Texture_t texture;
    if (!vr_internal::VRRenderModelsInternal()->LoadTextureImageData(nTextureId, &texture.bytes,
                                                                     &texture.sMimeType)) {
        LogInfo("[RenderModelConverter] Failed to load render model texture");
        return nullptr;
    }
    return &(m_textures[nTextureId] = std::move(texture));
}

CDocument::Range_t CDocument::Store(std::span<const std::byte> bytes) {
    std::vector<unsigned char>& data = m_model.buffers.front().data;
    // Ten bytes take up (10 + 3) / 4 * 4 = 12. As each range is a multiple of four long, each also
    // starts at one, which the float data needs for its alignment.
    const Range_t range{data.size(), (bytes.size() + 3) / 4 * 4};
    // Fills the new part with zeros, so the padding has a fixed value and the same input gives the
    // same checksum.
    data.resize(range.unOffset + range.unLength);
    std::ranges::copy(bytes, std::as_writable_bytes(std::span(data)).begin() + range.unOffset);
    return range;
}

// A target or stride of zero means none. Images have neither, and indices have no stride because
// they are tightly packed.
int CDocument::AddView(const std::string& sName, Range_t range, int nTarget, size_t unStride) {
    tinygltf::BufferView view;
    view.name = sName;
    view.buffer = 0;
    view.byteOffset = range.unOffset;
    view.byteLength = range.unLength;
    view.byteStride = unStride;
    view.target = nTarget;
    return Append(m_model.bufferViews, std::move(view));
}

int CDocument::AddMaterial(const std::string& sNode, Texture_t& source) {
    // Components that use the same texture share one copy of its bytes. Each still gets a view,
    // image, texture and material of its own.
    if (!source.stored)
        source.stored = Store(std::as_bytes(std::span(source.bytes)));
    tinygltf::Image image;
    image.bufferView = AddView("imagebufferview_" + sNode, *source.stored);
    image.mimeType = source.sMimeType;

    tinygltf::Texture texture;
    texture.source = Append(m_model.images, std::move(image));

    tinygltf::Material material;
    material.pbrMetallicRoughness.baseColorTexture.index =
        Append(m_model.textures, std::move(texture));
    // Has to be set, as glTF takes 1 when the factor is absent and the model would look like bare
    // metal.
    material.pbrMetallicRoughness.metallicFactor = 0;
    material.pbrMetallicRoughness.roughnessFactor = 0.5;
    material.emissiveFactor = {0, 0, 0};
    return Append(m_model.materials, std::move(material));
}

int CDocument::AddIndices(const std::string& sNode, const RenderModelMesh_t& mesh) {
    // Three indices to a triangle. The count is widened before the multiplication so that the
    // product cannot overflow 32 bits.
    const std::span indices(mesh.pIndices, size_t(mesh.unTriangleCount) * 3);
    tinygltf::Accessor accessor;
    accessor.name = "indexaccessor_" + sNode;
    accessor.bufferView = AddView("indexbufferview_" + sNode, Store(std::as_bytes(indices)),
                                  TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    // Must agree with the element type of pIndices, whose bytes are stored unconverted.
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    accessor.count = indices.size();
    accessor.type = TINYGLTF_TYPE_SCALAR;
    accessor.minValues = {0};
    // The limit follows from the vertex count without a look at the indices: 24 vertices give 23.
    // The 1.0 makes it a floating-point subtraction.
    accessor.maxValues = {mesh.unVertexCount - 1.0};
    return Append(m_model.accessors, std::move(accessor));
}

// Describes one member of the interleaved vertices. It stores no data, but reads the vertices to
// find the bounds for each axis, which glTF requires for positions.
template <class Vector>
int CDocument::AddAttribute(const std::string& sName, int nView,
                            std::span<const RenderModelVertex_t> vertices,
                            Vector RenderModelVertex_t::*pMember, size_t unOffset) {
    // A vector of three floats gives 12 / 4 = 3 axes and texture coordinates give 2, which also
    // selects the accessor type below.
    constexpr size_t k_unAxes = sizeof(Vector) / sizeof(float);
    constexpr double k_flBeyondAnyModel = 1e9;
    tinygltf::Accessor accessor;
    accessor.name = sName;
    accessor.bufferView = nView;
    accessor.byteOffset = unOffset;
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.count = vertices.size();
    accessor.type = k_unAxes == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC2;
    // The bounds start the wrong way round so that the first vertex replaces both. With x values
    // of 0.5 and -0.25 they end at -0.25 and 0.5.
    accessor.minValues.assign(k_unAxes, k_flBeyondAnyModel);
    accessor.maxValues.assign(k_unAxes, -k_flBeyondAnyModel);
    for (const RenderModelVertex_t& vertex : vertices) {
        for (size_t unAxis = 0; unAxis < k_unAxes; ++unAxis) {
            const double flValue = (vertex.*pMember).v[unAxis];
            accessor.minValues[unAxis] = std::min(accessor.minValues[unAxis], flValue);
            accessor.maxValues[unAxis] = std::max(accessor.maxValues[unAxis], flValue);
        }
    }
    return Append(m_model.accessors, std::move(accessor));
}

bool CDocument::ComputeComponentNode(const std::string& sNode, const std::string& sModel) {
    // The mesh and its texture are both loaded before anything is added, which is what leaves the
    // document untouched on failure. A new step that can fail belongs above the first Add call.
    const MeshPtr pMesh = LoadMesh(sModel);
    Texture_t* pTexture = pMesh ? LoadTexture(pMesh->nDiffuseTextureId) : nullptr;
    if (!pTexture)
        return false;

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.indices = AddIndices(sNode, *pMesh);

    using Vertex = RenderModelVertex_t;
    const std::span vertices(pMesh->pVertices, pMesh->unVertexCount);
    // The vertices are stored once, whole. The stride takes a reader from one vertex to the next,
    // and each accessor's offset picks its member.
    const int nView = AddView("vertexbufferview_" + sNode, Store(std::as_bytes(vertices)),
                              TINYGLTF_TARGET_ARRAY_BUFFER, sizeof(Vertex));
    primitive.attributes = {
        {"POSITION", AddAttribute("vertexaccessor_" + sNode, nView, vertices, &Vertex::vPosition,
                                  offsetof(Vertex, vPosition))},
        {"NORMAL", AddAttribute("normalaccessor_" + sNode, nView, vertices, &Vertex::vNormal,
                                offsetof(Vertex, vNormal))},
        {"TEXCOORD_0",
         AddAttribute("uvaccessor_" + sNode, nView, vertices, &Vertex::vTextureCoordinate,
                      offsetof(Vertex, vTextureCoordinate))}};
    primitive.material = AddMaterial(sNode, *pTexture);

    tinygltf::Mesh mesh;
    mesh.name = sNode;
    mesh.primitives = {std::move(primitive)};
    // The reference stays valid because Append below grows the list of meshes and not that of
    // nodes.
    tinygltf::Node& node = m_model.nodes.emplace_back();
    node.name = sNode;
    node.mesh = Append(m_model.meshes, std::move(mesh));
    return true;
}

// For one call at the end, since each call adds another scene.
std::string CDocument::Finish(const std::string& sScene) {
    m_model.asset.version = "2.0";
    m_model.asset.generator = k_pchGenerator;
    tinygltf::Scene scene;
    scene.name = sScene;
    // Every node is a root of the scene, as components have no parents among each other.
    for (int nNode = 0; nNode < std::ssize(m_model.nodes); ++nNode)
        scene.nodes.push_back(nNode);
    m_model.defaultScene = Append(m_model.scenes, std::move(scene));

    std::ostringstream stream;
    // The binary form carries the JSON and the buffer together, so the string needs no files
    // beside it.
    tinygltf::TinyGLTF().WriteGltfSceneToStream(&m_model, stream, /*prettyPrint=*/false,
                                                /*writeBinary=*/true);
    return std::move(stream).str();
}

/// Empty for a component that has no model.
std::string GetComponentModelName(const std::string& sModel, const std::string& sComponent) {
    IVRRenderModels& models = *vr_internal::VRRenderModels();
    std::string sName(
        models.GetModelComponentRenderModelName(sModel.c_str(), sComponent.c_str(), nullptr, 0), 0);
    models.GetModelComponentRenderModelName(sModel.c_str(), sComponent.c_str(), sName.data(),
                                            sName.size());
    // Cuts the string at its terminator. Without this, a name that is only a terminator would have
    // length 1 and pass the caller's test for an empty one.
    return sName.c_str();
}

bool ComputeModel(const std::string& sModel, const std::vector<std::string>& nodeNames,
                  CDocument& document) {
    std::vector<std::pair<std::string, std::string>> modelsOfNodes;
    // A model without components becomes a single node with the model's own name.
    if (nodeNames.empty())
        modelsOfNodes.emplace_back(sModel, sModel);
    // All names are resolved before any mesh is loaded, so one component without a model fails the
    // conversion early.
    for (const std::string& sNode : nodeNames) {
        if (modelsOfNodes.emplace_back(sNode, GetComponentModelName(sModel, sNode))
                .second.empty()) {
            LogWithLevel(
                LogLevel_Error,
                "[RenderModelConverter] Was provided component that was not renderable: %s",
                sNode.c_str());
            return false;
        }
    }

    // From here on a failure costs only its own node, and the conversion succeeds if at least one
    // node was made.
    for (const auto& [sNode, sNodeModel] : modelsOfNodes) {
        if (document.ComputeComponentNode(sNode, sNodeModel))
            LogInfo("[RenderModelConverter] created node: %s", sNode.c_str());
        else
            LogInfo("[RenderModelConverter] Failed to compute node: %s", sNode.c_str());
    }
    return document.HasNodes();
}

} // namespace

// Each call starts with an empty document, so textures are shared within a model but not between
// models. Without a value the asset cache reports an error and stores nothing.
std::optional<std::string> RenderModelToGLTF::Convert(const std::string& sModel,
                                                      const std::vector<std::string>& nodeNames) {
    CDocument document;
    if (ComputeModel(sModel, nodeNames, document))
        return document.Finish(sModel);
    LogInfo("[RenderModelConverter] RenderModelToGLTF::Convert: Failed to compute model");
    return std::nullopt;
}
