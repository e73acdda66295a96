#pragma once

#include "gpu/device.h"

#include <cstdint>
#include <span>
#include <string>

/// One program of the encode surface for one output plane: the quad's vertex stage and a pixel
/// stage, built from an edited GLSL file in the driver's resources when there is one, else from
/// the built-in SPIR-V. The file is compiled again when its write time changes, with the frame
/// layout as PRECODE. After a failure it draws nothing until the file changes again.
/// The compositor's present thread alone uses it.
class TRLEncodeProgram {
public:
    /// Forces the next Reload to rebuild.
    static constexpr double k_flRebuild = -2.0;

    TRLEncodeProgram(std::string sPath, bool bChroma, std::span<const uint32_t> builtInPixel)
        : m_sPath(std::move(sPath)), m_bChroma(bChroma), m_builtInPixel(builtInPixel) {}

    /// The text of the define PRECODE; takes effect with the next Reload.
    void SetVariant(std::string sVariant) {
        m_sVariant = std::move(sVariant);
        m_flStamp = k_flRebuild;
    }
    void Reload(gpu::IDevice& device);
    void Release();

    bool IsReady() const { return m_pVertexShader && m_pPixelShader && m_pInputLayout; }
    /// Built from the built-in words, there being no edited file; true once Reload has run.
    bool UsesBuiltIn() const { return m_flStamp < 0 && m_flStamp != k_flRebuild; }
    gpu::IShader* VertexShader() const { return m_pVertexShader.Get(); }
    gpu::IShader* PixelShader() const { return m_pPixelShader.Get(); }
    gpu::IInputLayout* InputLayout() const { return m_pInputLayout.Get(); }
    const std::string& Path() const { return m_sPath; }

private:
    /// The pixel stage's SPIR-V: compiled from the file, or the built-in words.
    bool BuildPixelStage(gpu::IDevice& device);

    std::string m_sPath;
    bool m_bChroma;
    std::span<const uint32_t> m_builtInPixel;
    std::string m_sVariant;
    double m_flStamp = k_flRebuild;
    gpu::CRef<gpu::IShader> m_pVertexShader;
    gpu::CRef<gpu::IShader> m_pPixelShader;
    gpu::CRef<gpu::IInputLayout> m_pInputLayout;
};
