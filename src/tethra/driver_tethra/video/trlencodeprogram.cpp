/*
 * Keeps one encode program's GPU objects in step with its source file. Reload compares the file's
 * time stamp with the one last built, and on a difference drops all three objects and makes the
 * pixel stage, the vertex stage and the input layout in that order. A failed step stops the build,
 * which leaves IsReady false.
 */
#include "tethra/driver_tethra/video/trlencodeprogram.h"

#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlfiletimewatch.h"
#include "tethra/driver_tethra/video/trlshadercompiler.h"

#include <array>

namespace {

constexpr uint32_t k_builtInVertex[] = {
#include "encode.vert.inc"
};

/// Both vertex attributes, "POS" then "TEX": three floats each in a 24-byte vertex.
constexpr std::array k_vertexLayout{
    gpu::InputElement_t{0, gpu::EFormat::R32G32B32_Float, 0},
    gpu::InputElement_t{1, gpu::EFormat::R32G32B32_Float, 12},
};

/// A compiler result code for the log, as its line has always shown one.
constexpr uint32_t k_unCompileFailed = 0x80004005;

// The result only views the words, so they must outlive the shader creation that reads them.
std::span<const std::byte> Bytes(std::span<const uint32_t> words) {
    return std::as_bytes(words);
}

} // namespace

// The stamp stays as it is, so a Reload after this rebuilds only once the stamp differs.
void TRLEncodeProgram::Release() {
    m_pVertexShader = nullptr;
    m_pPixelShader = nullptr;
    m_pInputLayout = nullptr;
}

void TRLEncodeProgram::Reload(gpu::IDevice& device) {
    const double flStamp = m_sPath.empty() ? -1.0 : TRLFileTimeWatch::Get().Query(m_sPath);
    // With no path the stamp is -1: the first Reload finds -2 and builds, and later ones return
    // here until SetVariant puts -2 back.
    if (flStamp == m_flStamp)
        return;
    Release();
    // Stored before the build, so a broken file is not compiled again on each call.
    m_flStamp = flStamp;
    if (!BuildPixelStage(device))
        return;
    m_pVertexShader = device.CreateShader(gpu::EShaderStage::Vertex, Bytes(k_builtInVertex));
    if (!m_pVertexShader) {
        TRLLogMessage(false, "Error: Failed on CreateVertexShader with file %s\n", m_sPath.c_str());
        Release();
        return;
    }
    m_pInputLayout = device.CreateInputLayout(k_vertexLayout);
    if (!m_pInputLayout) {
        TRLLogMessage(false, "Error: Failed on CreateInputLayout with file %s\n", m_sPath.c_str());
        Release();
        return;
    }
    TRLLogMessage(false, "SUCCESS: Shader compilation successful. %s\n", m_sPath.c_str());
}

bool TRLEncodeProgram::BuildPixelStage(gpu::IDevice& device) {
    // A negative stamp means there is no file to compile, and the built-in words are used.
    if (m_flStamp >= 0) {
        const TRLShaderCompileResult_t result =
            TRLCompileFragmentShader(m_sPath, TRLReadWholeFile(m_sPath), m_sVariant, m_bChroma);
        // A file that fails to compile does not fall back to the built-in words, since its stamp
        // still counts as an edited file.
        if (!result.spirv) {
            TRLLogMessage(false,
                          "Error: D3DCompileFromFile failed on pixel shader with file %s (%08x)\n",
                          m_sPath.c_str(), k_unCompileFailed);
            if (!result.sMessages.empty())
                TRLLogMessage(false, "Error: %s\n", result.sMessages.c_str());
            return false;
        }
        m_pPixelShader = device.CreateShader(gpu::EShaderStage::Pixel,
                                             Bytes(std::span<const uint32_t>(*result.spirv)));
    } else {
        m_pPixelShader = device.CreateShader(gpu::EShaderStage::Pixel, Bytes(m_builtInPixel));
    }
    if (!m_pPixelShader) {
        TRLLogMessage(false, "Error: Failed on CreatePixelShader with file %s\n", m_sPath.c_str());
        return false;
    }
    return true;
}
