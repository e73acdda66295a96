#pragma once

#include "support/childprocess.h"
#include "support/headset/headsetpicture.h"
#include "support/sceneapp/scenelayout.h"
#include "tandril/distortion.h"
#include "tandril/errors.h"
#include "tandril/system.h"

#include <functional>

namespace support {

/// A scene application in a process of its own. It connects, which starts the server and the
/// compositor if need be, and submits frames until it is told otherwise: red for the left eye and
/// green for the right. Each finding of the validation layer in it fails the test.
///
///     CSceneApp app({"api egl", "size 320 360"});
///     ASSERT_TRUE(WaitForEyes(k_red, k_green));
///     app.Send("pause");
///
/// At the start only:
///   api vulkan|gpu|egl|glx   "glx" needs a CVirtualDesktop
///   type N                   the application type
///   validation off
///   layer NAME               a further Vulkan layer, found on VK_LAYER_PATH
///   events on                polls events, and ends with 0 at a quit event
/// Also later, between two frames:
///   pattern number|plain|grid       see scenelayout.h
///   pattern panned DX DY            grey smooth noise (support/motion/pannedpicture.h), frame N
///                                   moved right N × DX and down N × DY pixels; a patch a pixel,
///                                   so best with "api gpu" and a small size
///   colors R G B R G B
///   size WIDTH HEIGHT               of each eye's texture; at first the recommended one
///   samples N                       not with "gpu"
///   bounds UMIN VMIN UMAX VMAX      the picture is drawn into them, with magenta around it
///   load N                          covers each eye N more times, which takes GPU time
///   sleep MILLISECONDS              in each frame, before it draws
///   stall EVERY MILLISECONDS        in every EVERY-th frame, that much longer
///   handoff on|off                  whether it calls PostPresentHandoff itself
///   pause, resume
///   step                            one frame
///   halfstep                        the left eye alone, and then pauses mid-frame, where its keyed
///                                   mutex is held or still being acquired
///   skybox                          the left eye's picture becomes the skybox; answers the error
///   overlay KEY X                   the left eye's picture becomes an overlay of that key, 0.4 m
///                                   wide, 2 m ahead of the head and X m to the right; answers
///                                   the first error
///   screenshot PREVIEW STEREO       answers the error
///   stage PATH                      the model in that file becomes the stage; answers the error
class CSceneApp {
public:
    struct Status_t {
        uint32_t unFrames; ///< Begun so far, which is also the number that the last one showed.
        vr::ESceneMixerError eWaitResult;   ///< Of the last frame,
        vr::ESceneMixerError eSubmitResult; ///< and the first error of its two submits.
    };

    /// Returns when it has connected and obeyed the commands. Throws when it cannot.
    explicit CSceneApp(Arguments commands = {});

    /// Returns at once; AwaitStart tells how the start went.
    static CSceneApp Launch(Arguments commands);

    /// "ready", or what went wrong.
    std::string AwaitStart(os::CDeadline deadline = k_patience);

    /// Returns the answer once the command is obeyed. Throws when there is none.
    std::string Send(std::string_view svCommand);
    /// Returns at once, for an application that obeys only between frames that the compositor
    /// holds back; TakeAnswer then waits for the answer as Send would.
    void Post(std::string_view svCommand) { m_process.WriteLine(svCommand); }
    std::string TakeAnswer(std::string_view svCommand);
    Status_t GetStatus();

    /// Until it has begun that many more; false once none has begun for the tests' patience.
    [[nodiscard]] bool WaitForFrames(uint32_t unCount);

    /// Shuts down in good order, and gives the exit code.
    std::optional<int> Quit();

    CChildProcess& Process() { return m_process; }

private:
    explicit CSceneApp(CChildProcess process) : m_process(std::move(process)) {}

    std::optional<std::string> ReadAnswer(os::CDeadline deadline = k_patience);

    CChildProcess m_process;
};

/// The first picture with these colours at the centres of the eyes.
[[nodiscard]] std::optional<HeadsetPicture_t>
WaitForEyes(Rgba_t left, Rgba_t right, const CVirtualDesktop* pDesktop = nullptr);

/// The pixel at which the lens shows that point of the eye's submitted picture.
Rgba_t GetScenePixel(const HeadsetPicture_t& picture, int nEye, float flU, float flV);

/// Where a point of the application's eye picture, u and v from 0 to 1, is on the panel.
using ScenePixelReader =
    std::function<Rgba_t(const HeadsetPicture_t& picture, int nEye, float flU, float flV)>;

/// The pixel at which an eye sees a point that is fixed to the head, in metres.
Rgba_t GetHeadPointPixel(const HeadsetPicture_t& picture, vr::IVRSystem& system, vr::EVREye eEye,
                         const vr::HmdVector3_t& vInHead);

/// Nothing unless all rows of both eyes show the same number. The head must be at rest.
std::optional<uint32_t> ReadFrameNumber(const HeadsetPicture_t& picture,
                                        const ScenePixelReader& readPixel = GetScenePixel);

} // namespace support
