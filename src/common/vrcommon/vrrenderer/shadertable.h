#pragma once

#include "vrcommon/vrrenderer/shaderids.h"

#include <cstddef>
#include <span>

/// The vertex formats. Attribute i, all floats and tightly packed, is the shader's location i.
/// A draw's stride may leave out trailing attributes that its shader does not read.
enum class EVertexLayout {
    Pos2Uv,             ///< vec2, vec2
    Pos2UvValue,        ///< vec2, vec2, float
    Pos3,               ///< vec3
    Pos3Vec4,           ///< vec3, vec4
    Pos3Uv,             ///< vec3, vec2
    Pos3Uv3,            ///< vec3, three vec2
    Pos3Uv4,            ///< vec3, four vec2
    Pos3UvNormal,       ///< vec3, vec2, vec3
    Pos3UvNormalUv,     ///< vec3, vec2, vec3, vec2
    Pos3UvTangentFrame, ///< vec3, vec2, then normal, tangent and bitangent as vec3
};

struct VertexAttribute_t {
    uint32_t unFloats;
    uint32_t unOffset; ///< bytes
};

/// Bytes of the widest layout.
constexpr uint32_t k_unMaxVertexSize = 56;

std::span<const VertexAttribute_t> GetVertexAttributes(EVertexShader eShader);

struct ShaderFile_t {
    const char* pchD3D11Name; ///< without folder and extension; null when there is no such file
    const char* pchVulkanName;
    const char* pchVulkanEntryPoint;
    /// No code of its own: compiled from a source that paints everything magenta, or no file.
    bool bPlaceholder;
};

/// The shaders of one stage, indexed by id.
struct ShaderStage_t {
    const char* pchName; ///< as messages call it
    std::span<const ShaderFile_t> files;
};

extern const ShaderStage_t k_vertexShaders;
extern const ShaderStage_t k_pixelShaders;
extern const ShaderStage_t k_computeShaders;

/// How the error that ReportPlaceholderShader logs begins.
constexpr const char* k_pchPlaceholderShaderError = "A draw uses the placeholder of";

/// Logs an error, once per shader in a process, when a draw or dispatch uses a placeholder, so
/// that no magenta draw, nor one without a shader, goes unnoticed.
void ReportPlaceholderShader(const ShaderStage_t& stage, size_t unId);
