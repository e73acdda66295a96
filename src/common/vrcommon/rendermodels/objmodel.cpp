/*
 * Reads an OBJ file and its material library into one indexed triangle mesh and the path of its
 * diffuse texture. ParseObj loads the text and checks the corner counts and vertex indices, and
 * BuildMesh relies on those checks when it cuts the corners into faces. A failure travels as text
 * in ObjFile_t until BuildMesh logs it and turns it into an error code. CMeshBuilder merges equal
 * corners, and LoadObjUtf8 then picks the texture from the materials.
 */
#include "vrcommon/rendermodels/objmodel.h"

#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <map>
#include <span>
#include <sstream>

namespace {

/// A library that is missing has no materials, and that is no error.
class MaterialUtf8FileReader : public tinyobj::MaterialReader {
public:
    explicit MaterialUtf8FileReader(std::string sFolder) : m_sFolder(std::move(sFolder)) {}

    bool operator()(const std::string& sName, std::vector<tinyobj::material_t>* pMaterials,
                    std::map<std::string, int>* pIndices, std::string* psWarning,
                    std::string* psError) override {
        // A library is looked up beside the OBJ file, whose folder ParseObj passes in.
        std::istringstream text(ReadTextFile(JoinPath(m_sFolder, sName), k_ulMaxDataFileBytes));
        tinyobj::LoadMtl(pIndices, pMaterials, &text, psWarning, psError);
        return true;
    }

private:
    std::string m_sFolder;
};

// A text in sError means that the other fields must not be used to build a mesh, which is why
// BuildMesh tests it first.
struct ObjFile_t {
    tinyobj::attrib_t attributes;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string sError;
};

// The index counts elements, not floats. Eight floats at three for each element hold two whole
// ones, so 0 and 1 pass and 2 does not. A negative index, which the parser uses for an attribute
// that a corner lacks, fails as well.
bool HasElement(const std::vector<float>& values, int nIndex, size_t unComponents) {
    return nIndex >= 0 && static_cast<size_t>(nIndex) < values.size() / unComponents;
}

/// False, and no change, for an index that the file does not cover.
bool CopyElement(const std::vector<float>& values, int nIndex, std::span<float> element) {
    if (!HasElement(values, nIndex, element.size()))
        return false;
    std::copy_n(&values[nIndex * element.size()], element.size(), element.begin());
    return true;
}

/// The parser does not triangulate: it would follow indices that nobody has checked yet.
ObjFile_t ParseObj(const std::string& sPath) {
    ObjFile_t file;
    std::istringstream text(ReadTextFile(sPath, k_ulMaxDataFileBytes));
    // An empty file is reported in the same way as one that cannot be read.
    if (text.view().empty()) {
        file.sError = "Cannot open file [" + sPath + "]\n";
        return file;
    }
    MaterialUtf8FileReader materialReader(StripFilename(sPath));
    std::string sWarning;
    // The last argument turns triangulation off. The fallback text makes sure that a failed parse
    // leaves sError filled, since BuildMesh knows of the failure by nothing else.
    if (!tinyobj::LoadObj(&file.attributes, &file.shapes, &file.materials, &sWarning, &file.sError,
                          &text, &materialReader, false) &&
        file.sError.empty())
        file.sError = "Cannot parse the file";

    for (const tinyobj::shape_t& shape : file.shapes) {
        size_t unCorners = 0;
        for (const size_t unFaceCorners : shape.mesh.num_face_vertices)
            unCorners += unFaceCorners;
        // BuildMesh takes the corners face by face by these counts, so they must add up exactly.
        // Faces of 3 and 4 corners need 7 indices.
        if (unCorners != shape.mesh.indices.size())
            file.sError = "A face has too many corners";
        for (const tinyobj::index_t& corner : shape.mesh.indices) {
            // Only positions are checked here. A normal or texture coordinate may be absent, and
            // CopyElement deals with that later.
            if (!HasElement(file.attributes.vertices, corner.vertex_index, 3))
                file.sError = "A face names a vertex that does not exist";
        }
    }
    return file;
}

/// OBJ indexes positions, normals and texture coordinates apart; a mesh has one index for all.
class CMeshBuilder {
public:
    explicit CMeshBuilder(const tinyobj::attrib_t& attributes) : m_attributes(attributes) {}

    // Cuts a face into a fan around its first corner. Corners 0 to 3 give the triangles 0, 1, 2
    // and 0, 2, 3, and a face with fewer than three corners adds nothing.
    void AddFace(std::span<const tinyobj::index_t> corners) {
        for (size_t i = 2; i < corners.size(); ++i) {
            // The cast can cut off an index once there are too many vertices. BuildMesh rejects
            // such a mesh by its vertex count before it hands the mesh out.
            for (const size_t unCorner : {size_t{0}, i - 1, i})
                m_mesh.indices.push_back(static_cast<uint16_t>(IndexOf(corners[unCorner])));
        }
    }

    size_t GetTexturedVertexCount() const { return m_unTextured; }
    Mesh_t& GetMesh() { return m_mesh; }

private:
    size_t IndexOf(const tinyobj::index_t& corner) {
        // The map's size is taken before the insertion, so it equals the number of vertices so far
        // and is the index of the one appended below. The map and the vertex list must therefore
        // grow together. Two corners with the same position but different normals become two
        // vertices.
        const auto [entry, bNew] = m_indices.try_emplace(
            {corner.vertex_index, corner.normal_index, corner.texcoord_index}, m_indices.size());
        if (bNew) {
            vr::RenderModelVertex_t vertex{};
            float(&uv)[2] = vertex.vTextureCoordinate.v;
            CopyElement(m_attributes.vertices, corner.vertex_index, vertex.vPosition.v);
            // A corner without a normal keeps the zero vector.
            CopyElement(m_attributes.normals, corner.normal_index, vertex.vNormal.v);
            // Adds 1 only when the coordinate was there, so the count equals the number of
            // vertices exactly when none lacks one.
            m_unTextured += CopyElement(m_attributes.texcoords, corner.texcoord_index, uv);
            // OBJ counts v from the bottom of the image and the vertex from the top, so 0.25
            // becomes 0.75.
            uv[1] = 1 - uv[1];
            m_mesh.vertices.push_back(vertex);
        }
        return entry->second;
    }

    // Held by reference, so the attributes must outlive the builder.
    const tinyobj::attrib_t& m_attributes;
    std::map<std::tuple<int, int, int>, size_t> m_indices;
    Mesh_t m_mesh;
    size_t m_unTextured = 0;
};

// The mesh is assigned only at the very end, so the caller's one is unchanged after an error.
vr::EVRRenderModelError BuildMesh(const ObjFile_t& file, const char* pchPath, Mesh_t& mesh) {
    if (!file.sError.empty()) {
        LogWithLevel(LogLevel_Error, "Unable to load render model from %s: %s\n", pchPath,
                     file.sError.c_str());
        return vr::VRRenderModelError_InvalidModel;
    }
    if (file.shapes.size() > 1) {
        LogWithLevel(LogLevel_Error,
                     "Render model from %s contained more than one shape. We only support one.\n",
                     pchPath);
        return vr::VRRenderModelError_MultipleShapes;
    }
    if (file.shapes.empty() || file.shapes[0].mesh.indices.empty()) {
        LogWithLevel(LogLevel_Error, "Render model from %s contained no shapes\n", pchPath);
        return vr::VRRenderModelError_NoShapes;
    }

    CMeshBuilder builder(file.attributes);
    std::span corners(file.shapes[0].mesh.indices);
    for (const size_t unFaceCorners : file.shapes[0].mesh.num_face_vertices) {
        // The span shrinks from the front with each face. Taking more corners than remain would be
        // undefined, which the sum checked in ParseObj rules out.
        builder.AddFace(corners.first(unFaceCorners));
        corners = corners.subspan(unFaceCorners);
    }

    const size_t unVertices = builder.GetMesh().vertices.size();
    if (unVertices > Mesh_t::k_unMaxVertices) {
        LogWithLevel(LogLevel_Error, "Render model %s has %d vertices. Only 65k are supported\n",
                     pchPath, static_cast<int>(unVertices));
        return vr::VRRenderModelError_TooManyVertices;
    }
    // The log counts floats, two for each vertex. With 100 of 120 vertices textured, it reports
    // 200 and expects 240.
    if (builder.GetTexturedVertexCount() < unVertices) {
        LogWithLevel(LogLevel_Error, "Render model %s has %zd texture coordinates, expected %d\n",
                     pchPath, 2 * builder.GetTexturedVertexCount(),
                     static_cast<int>(2 * unVertices));
        return vr::VRRenderModelError_TooFewTextureCoordinates;
    }
    mesh = std::move(builder.GetMesh());
    return vr::VRRenderModelError_None;
}

} // namespace

ObjModel_t LoadObjUtf8(const std::string& sPath) {
    const ObjFile_t file = ParseObj(sPath);
    ObjModel_t model;
    model.eError = BuildMesh(file, sPath.c_str(), model.mesh);

    // The materials are looked at even after the mesh has failed, so a second diffuse texture
    // replaces the earlier error.
    for (const tinyobj::material_t& material : file.materials) {
        if (material.diffuse_texname.empty())
            continue;
        // Two materials that name the same image also count as two.
        if (!model.sTexturePath.empty()) {
            LogWithLevel(LogLevel_Error,
                         "Render model %s specifies multiple diffuse texture materials. Only one "
                         "diffuse texture per model is supported.\n",
                         sPath.c_str());
            return {.eError = vr::VRRenderModelError_MultipleTextures};
        }
        model.sTexturePath =
            FixPathSlashes(JoinPath(StripFilename(sPath), material.diffuse_texname));
    }
    return model;
}
