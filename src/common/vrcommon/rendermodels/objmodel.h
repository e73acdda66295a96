#pragma once

#include "tandril/rendermodels.h"

#include <string>
#include <vector>

struct Mesh_t {
    static constexpr size_t k_unMaxVertices = UINT16_MAX;

    std::vector<vr::RenderModelVertex_t> vertices;
    std::vector<uint16_t> indices; ///< Three for each triangle.
};

struct ObjModel_t {
    vr::EVRRenderModelError eError = vr::VRRenderModelError_None;
    Mesh_t mesh;
    std::string sTexturePath; ///< Empty without a diffuse texture.
};

/// Reads an OBJ file of one shape, and its material library. Logs why it fails.
ObjModel_t LoadObjUtf8(const std::string& sPath);
