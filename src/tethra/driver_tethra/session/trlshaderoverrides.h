#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CVariableTransport;

/// The shader parameters value: 3, then 24 floats, then 4 zero bytes.
struct TRLShaderParams_t {
    uint32_t unVersion = 3;
    std::array<float, 24> values{};
    uint32_t unZero = 0;
};
static_assert(sizeof(TRLShaderParams_t) == 104);

/// The head of a shader source pair; the vertex text, then the fragment text follow it.
struct TRLShaderSourceHead_t {
    uint32_t unVersion = 1;
    uint32_t unShaderId = 0;
    uint32_t unVertexLength = 0;
    uint32_t unFragmentLength = 0;
    uint64_t ulZero = 0;
};
static_assert(sizeof(TRLShaderSourceHead_t) == 24);

/// Development aid: shader and parameter files in the driver's resources that, when edited,
/// replace the headset's own shaders. Each file version is tried once; errors are logged.
class TRLShaderOverrides {
public:
    using ResolvePath = std::function<std::string(const std::string& sResource)>;

    /// Builds the table of the four shader pairs and the parameter file, resolved at once.
    void Init(const ResolvePath& resolve);
    /// Sends what changed since the last check.
    void Check(CVariableTransport& values);

private:
    struct ShaderPair_t {
        std::string sVertexPath;
        std::string sFragmentPath;
        double flVertexTime = 0;
        double flFragmentTime = 0;
    };

    void CheckParameters(CVariableTransport& values);
    void CheckSources(uint32_t unShaderId, ShaderPair_t& pair, CVariableTransport& values);

    std::map<uint32_t, ShaderPair_t> m_shaders;
    std::string m_sParameterPath;
    double m_flParameterTime = 0;
};
