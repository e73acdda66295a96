/*
 * Runs the scene application as a child process, talks to it in lines of text, and finds its
 * picture again in what the headset shows. Commands go out through Post, and ReadAnswer picks the
 * answers out of the output by their prefix; Send joins the two. The free functions map points of
 * the submitted picture through the lens to panel pixels, and read colours or the frame number
 * there.
 */
#include "support/sceneapp/sceneapp.h"

#include "driver_null/lens/lens.h"
#include "support/privatefolders.h"
#include "vrcommon/math/matrix34.h"

#include <sstream>

namespace support {
namespace {

constexpr std::string_view k_svAnswerPrefix = "= ";
constexpr int k_nColorTolerance = 8;

// The program's path has to come first, ahead of the commands that become its arguments.
Arguments WithProgram(Arguments commands) {
    commands.insert(commands.begin(), BuildPath("testbin/sceneapp"));
    return commands;
}

// Samples the centre of each bit, where blurred edges matter least. White in bits 0 and 2 alone
// gives 1 + 4 = 5; a pixel near neither white nor black makes the whole row unreadable.
std::optional<uint32_t> ReadNumberRow(const HeadsetPicture_t& picture, int nEye, uint32_t unRow,
                                      const ScenePixelReader& readPixel) {
    uint32_t unNumber = 0;
    for (uint32_t unBit = 0; unBit < k_unNumberBits; ++unBit) {
        const Area_t area = GetNumberBitArea(unRow, unBit);
        const Rgba_t pixel = readPixel(picture, nEye, area.GetCentreU(), area.GetCentreV());
        const Rgba_t opaque{pixel.r, pixel.g, pixel.b, 255};
        if (opaque.IsNear(k_white, 100))
            unNumber |= 1u << unBit;
        else if (!opaque.IsNear(k_black, 100))
            return std::nullopt;
    }
    return unNumber;
}

} // namespace

// Launch has already filled the object when the wait begins, so if this throws, m_process is still
// destroyed properly.
CSceneApp::CSceneApp(Arguments commands) : CSceneApp(Launch(std::move(commands))) {
    if (const std::string sAnswer = AwaitStart(); sAnswer != "ready")
        throw std::runtime_error("The scene application did not start: " + sAnswer);
}

CSceneApp CSceneApp::Launch(Arguments commands) {
    return CSceneApp(StartProgram(WithProgram(std::move(commands))));
}

std::string CSceneApp::AwaitStart(os::CDeadline deadline) {
    return ReadAnswer(deadline).value_or("no answer");
}

// Any line without the prefix fails the test but does not end the reading. The one deadline covers
// all the lines together. Gives nothing when no further line comes.
std::optional<std::string> CSceneApp::ReadAnswer(os::CDeadline deadline) {
    while (const std::optional<std::string> sLine = m_process.ReadLine(deadline)) {
        if (sLine->starts_with(k_svAnswerPrefix))
            return sLine->substr(k_svAnswerPrefix.size());
        ADD_FAILURE() << "The scene application says: " << *sLine;
    }
    return std::nullopt;
}

std::string CSceneApp::Send(std::string_view svCommand) {
    Post(svCommand);
    return TakeAnswer(svCommand);
}

// Answers carry no mark of their command, so they have to be taken in the order of posting.
// Silence is turned into an error text, so that both cases throw below.
std::string CSceneApp::TakeAnswer(std::string_view svCommand) {
    const std::string sAnswer = ReadAnswer().value_or("error: no answer");
    if (sAnswer.starts_with("error"))
        throw std::runtime_error(std::string(svCommand) + ": " + sAnswer);
    return sAnswer;
}

CSceneApp::Status_t CSceneApp::GetStatus() {
    uint32_t unFrames = 0;
    int nWait = 0, nSubmit = 0;
    // The answer holds three numbers in this order: "120 0 0" means 120 frames and 0 for both
    // results.
    std::istringstream(Send("status")) >> unFrames >> nWait >> nSubmit;
    return {unFrames, vr::ESceneMixerError(nWait), vr::ESceneMixerError(nSubmit)};
}

bool CSceneApp::WaitForFrames(uint32_t unCount) {
    // A slow machine draws slowly: the wait fails only once the frames stop coming.
    uint32_t unFrames = GetStatus().unFrames;
    const uint32_t unGoal = unFrames + unCount;
    while (unFrames < unGoal) {
        const uint32_t unBefore = unFrames;
        // Each new frame ends this inner wait and starts another with fresh patience. From frame
        // 100 with a count of 5, the goal is 105, and up to five such waits may follow.
        if (!WaitFor([&] {
                unFrames = GetStatus().unFrames;
                return unFrames >= unGoal || unFrames != unBefore;
            }))
            return false;
    }
    return true;
}

std::optional<int> CSceneApp::Quit() {
    m_process.CloseInput();
    // Called for its side effect: what the application prints while shutting down still fails the
    // test. The answer itself is not used.
    ReadAnswer();
    return m_process.Wait();
}

std::optional<HeadsetPicture_t> WaitForEyes(Rgba_t left, Rgba_t right,
                                            const CVirtualDesktop* pDesktop) {
    // Takes over the expected alpha, so that only the colour is compared.
    const auto isNear = [](Rgba_t pixel, Rgba_t expected) {
        pixel.a = expected.a;
        return pixel.IsNear(expected, k_nColorTolerance);
    };
    return WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& picture) {
            return isNear(picture.AtEye(0), left) && isNear(picture.AtEye(1), right);
        },
        pDesktop);
}

Rgba_t GetScenePixel(const HeadsetPicture_t& picture, int nEye, float flU, float flV) {
    // The picture holds both eyes side by side, so a lens covers half its width.
    const CLens lens(picture.unWidth / 2, picture.unHeight);
    // The green channel's mapping serves for the whole pixel; red and blue are read at the same
    // place.
    const auto point = lens.Undistort(vr::DistortionChannel_Green, {flU, flV});
    return picture.AtEye(nEye, point.u, point.v);
}

Rgba_t GetHeadPointPixel(const HeadsetPicture_t& picture, vr::IVRSystem& system, vr::EVREye eEye,
                         const vr::HmdVector3_t& vInHead) {
    // From the head's space into the eye's, hence the inverse of the eye-to-head transform.
    const vr::HmdVector3_t vInEye =
        Matrix34_TransformPoint(Matrix34_InvertRigid(system.GetEyeToHeadTransform(eEye)), vInHead);
    float flLeft = 0, flRight = 0, flTop = 0, flBottom = 0;
    system.GetProjectionRaw(eEye, &flLeft, &flRight, &flTop, &flBottom);
    // Forward is negative z, so the point has to lie in front of the eye, with z below 0. A point
    // 0.3 m to the right and 2 m ahead has a tangent of 0.15; between raw edges of -1 and 1, that
    // gives u = 0.575.
    const float flTanX = vInEye.v[0] / -vInEye.v[2];
    const float flTanDown = -vInEye.v[1] / -vInEye.v[2];
    return GetScenePixel(picture, eEye, (flTanX - flLeft) / (flRight - flLeft),
                         (flTanDown - flTop) / (flBottom - flTop));
}

std::optional<uint32_t> ReadFrameNumber(const HeadsetPicture_t& picture,
                                        const ScenePixelReader& readPixel) {
    // The left eye's first row is the reference. Any row that differs, as when the eyes show
    // different frames, voids the result.
    const std::optional<uint32_t> unNumber = ReadNumberRow(picture, 0, 0, readPixel);
    for (const int nEye : {0, 1}) {
        for (uint32_t unRow = 0; unRow < k_unNumberRows; ++unRow) {
            if (ReadNumberRow(picture, nEye, unRow, readPixel) != unNumber)
                return std::nullopt;
        }
    }
    return unNumber;
}

} // namespace support
