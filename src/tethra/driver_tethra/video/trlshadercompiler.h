#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Compiles the encode surface's edited programs: a GLSL fragment source to SPIR-V, with the
/// frame layout as the define PRECODE and, for the chroma plane, PS_MAIN_CHROMA. Its
/// "bindings.glsl" and "encodeconstants.glsl" are the built-in ones unless the source's folder
/// has its own. Any thread.
struct TRLShaderCompileResult_t {
    std::optional<std::vector<uint32_t>> spirv; ///< Empty on failure.
    std::string sMessages;                      ///< The compiler's, on failure.
};
TRLShaderCompileResult_t TRLCompileFragmentShader(const std::string& sPath,
                                                  std::string_view svSource,
                                                  std::string_view svPrecode, bool bChroma);
