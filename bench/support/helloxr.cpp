#include "support/helloxr.h"

#include "support/headset/headsetpicture.h"
#include "support/privatefolders.h"
#include "support/processes.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace bench {
namespace {

using namespace std::chrono_literals;

constexpr os::Duration k_settling = 2s; ///< For a scene or the home scene to fade in.

} // namespace

CHelloXr::CHelloXr()
    // Its output is not read, so it must not fill a pipe. It runs in a session of its own, as an
    // application that the runtime starts does.
    : m_program({.arguments = {"sh", "-c", "exec hello_xr -g Vulkan2 >/dev/null 2>&1"},
                 .environment = {{"XR_RUNTIME_JSON", support::RuntimePath("quarnxr_linux64.json")}},
                 .bDetached = true}) {
    const auto showsScene = [this](const support::HeadsetPicture_t& picture) {
        if (!m_nFirstPictureTicks)
            m_nFirstPictureTicks = os::GetTicks();
        return ShowsHelloXrScene(picture);
    };
    if (!support::WaitForHeadsetPicture(showsScene))
        throw std::runtime_error("hello_xr's scene did not reach the panel");
}

void CHelloXr::Quit() {
    // It quits at a key on its standard input, or at that input's end.
    m_program.CloseInput();
    if (m_program.Wait() != 0)
        throw std::runtime_error("hello_xr did not quit cleanly");
}

CHelloXrSystem::CHelloXrSystem()
    : m_server(support::StartProgram({support::RuntimePath("bin/linux64/trackhub")})) {
    if (m_client.Connect(vr::VRApplication_Overlay) != vr::VRInitError_None)
        throw std::runtime_error("The server refused the client");
}

void CHelloXrSystem::ToggleApplication() {
    if (m_application) {
        m_application->Quit();
        m_application.reset();
    } else {
        m_application.emplace();
        m_unCompositorId = FindProgram("scenemixer");
    }
    os::SleepFor(k_settling);
}

bool ShowsHelloXrScene(const support::Picture_t& picture) {
    constexpr int k_nMargin = 12; ///< Of blue over red and green.
    constexpr int k_nUneven = 2;  ///< Between red and green, which the cube's blue leaves even.
    const auto IsCubeBlue = [](support::Rgba_t pixel) {
        return pixel.b > pixel.r + k_nMargin && pixel.b > pixel.g + k_nMargin &&
               std::abs(pixel.r - pixel.g) <= k_nUneven;
    };
    const uint32_t unEyeWidth = picture.unWidth / 2;
    return IsCubeBlue(picture.At(unEyeWidth / 2, picture.unHeight / 2)) &&
           IsCubeBlue(picture.At(unEyeWidth + unEyeWidth / 2, picture.unHeight / 2));
}

} // namespace bench
