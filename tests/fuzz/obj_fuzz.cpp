// Render models in OBJ, with their material library. The input is the OBJ file, then after a
// line "#mtl" the material library "model.mtl" that it may name.

#include "fuzz/support/fuzzinput.h"
#include "vrcommon/rendermodels/objmodel.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    const auto parts = fuzz::SplitInput(fuzz::AsText(pData, unSize), "\n#mtl\n");
    fuzz::WriteInputFile("model.mtl", parts.size() > 1 ? parts[1] : "");
    const ObjModel_t model = LoadObjUtf8(fuzz::WriteInputFile("model.obj", parts[0]));
    if (model.eError != vr::VRRenderModelError_None)
        return 0;
    // What the renderer will index with must lie inside the mesh.
    const Mesh_t& mesh = model.mesh;
    if (mesh.indices.size() % 3 != 0 || mesh.vertices.size() > Mesh_t::k_unMaxVertices)
        std::abort();
    for (const uint16_t unIndex : mesh.indices) {
        if (unIndex >= mesh.vertices.size())
            std::abort();
    }
    return 0;
}
