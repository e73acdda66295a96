// The streamed headset's frame work on the PC: the conversion of a frame into the encoder's
// planes, and how close the frame pacing wakes to its target.

#include "support/figure.h"
#include "tethra/encoderondevice.h"

#include "tethra/driver_tethra/devices/trlframepacer.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/video/trlencodepasses.h"

#include "os/clock.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace benchtethra;

/// A conversion program that writes a constant to every sample of both planes: what the passes
/// cost the rasteriser before their sampling and arithmetic.
constexpr char k_pchConstantProgram[] = R"(#version 450
layout(location = 0) out vec4 color;
void main() {
#ifdef PS_MAIN_CHROMA
    color = vec4(0.5, 0.5, 0.0, 1.0);
#else
    color = vec4(0.5, 0.0, 0.0, 1.0);
#endif
}
)";

/// A driver resource folder whose conversion program writes a constant.
std::string ConstantProgramFolder(support::CPrivateFolders& folders) {
    const std::string sFolder = folders.TempPath("constantconversion");
    std::filesystem::create_directories(sFolder + "/shaders");
    std::ofstream(sFolder + "/shaders/genforencode.glsl") << k_pchConstantProgram;
    return sFolder;
}

/// How late, in microseconds, a wait for a time 5.3 ms ahead returned.
double WakeError(const std::function<void(int64_t)>& waitUntilTicks) {
    const int64_t nTarget = os::GetTicks() + 5'300'000;
    waitUntilTicks(nTarget);
    return static_cast<double>(os::GetTicks() - nTarget) / 1000;
}

} // namespace

/// Both conversion passes of one layer at the headset's frame size, against a copy of the frame.
/// The passes read the layer, four bytes a texel, and write the encoder's planes, a byte and a
/// half a pixel, where the copy reads and writes the planes: bound by their bytes, the passes would
/// take under twice the copy, and the limit is twice that. On the software GPU they are bound by
/// their arithmetic instead, as each sample of the whole views filters 25 texels. Beside it, in
/// the same run, the same two passes with a program that writes a constant, against the copy:
/// what the rasteriser alone costs for the planes' samples.
BENCH_FIGURE(tethra_convert_ms, 4) {
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    if (!pDevice)
        throw std::runtime_error("no GPU device");
    CompositorFrame_t frame(*pDevice);
    CompositorFrame_t constantFrame(*pDevice, ConstantProgramFolder(folders));
    TRLEncodePasses& passes = frame.passes;
    const gpu::CRef<gpu::ITexture> pCopy = pDevice->CreateTexture(
        {.unWidth = k_unWidth, .unHeight = k_unHeight, .eFormat = gpu::EFormat::NV12});
    if (!pCopy)
        throw std::runtime_error("no copy texture");
    gpu::IContext& context = pDevice->GetImmediateContext();

    bench::Measurement_t result = bench::CompareTimes(
        [&] {
            frame.Draw(context);
            context.WaitForIdle();
        },
        [&] {
            context.CopyResource(*pCopy, *passes.Target());
            context.WaitForIdle();
        },
        1, 5);
    const bench::Measurement_t constant = bench::CompareTimes(
        [&] {
            constantFrame.Draw(context);
            context.WaitForIdle();
        },
        [&] {
            context.CopyResource(*pCopy, *passes.Target());
            context.WaitForIdle();
        },
        1, 5);
    result.flMeasured /= 1e6;
    result.flFloor /= 1e6;
    result.pchUnit = "ms";
    result.details.push_back({"tethra_convert_constant_passes_ms", constant.flMeasured / 1e6});
    result.details.push_back(
        {"tethra_convert_constant_passes_vs_copy", constant.flMeasured / constant.flFloor});
    return result;
}

/// The pacing's wait for a frame's start, against an absolute clock_nanosleep to the same time.
BENCH_FIGURE(tethra_pacing_wake_error_us, 2) {
    bench::Measurement_t result = bench::CompareInTurns(
        [] {
            return WakeError([](int64_t nTicks) {
                TRLWaitForFrameStart(static_cast<uint32_t>(nTicks / 1000), TRLGetMicroseconds32);
            });
        },
        [] { return WakeError(os::SleepUntilTicks); }, 101);
    result.pchUnit = "us";
    return result;
}
