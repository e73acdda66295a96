/*
 * Moves the simulated controller and headset by running hubctl once for each command, then waits
 * for new headset pictures so that the effect can be seen. The hand keeps the controller's pose
 * and the tip's offset from it, and reads overlay placements and the pointer's target from the
 * shared state. A click finds the pixel's place in the world, shifts the controller until the
 * laser meets it, and presses the trigger.
 */
#include "support/system/laserhand.h"

#include "support/childprocess.h"
#include "support/headset/headsetpicture.h"
#include "support/system/laser.h"
#include "support/waitfor.h"
#include "vrcommon/math/curvedpanel.h"

#include <cmath>
#include <cstdio>

using namespace vr;

namespace support {

CLaserHand::CLaserHand() {
    m_state.Init();
    m_xfController = GetDevicePose(k_unRightController).xfDeviceToAbsoluteTracking;
    // Taking the controller's pose out of the tip's pose leaves an offset that stays the same
    // wherever the controller goes.
    m_xfControllerFromTip = Matrix34_InvertRigid(m_xfController) * GetRightLaserTip();
}

bool CLaserHand::Command(TrackedDeviceIndex_t unDevice, std::vector<std::string> words) {
    words.insert(words.begin(),
                 {RuntimePath("bin/linux64/hubctl"), "--cmd", std::to_string(unDevice)});
    CChildProcess tool = StartProgram(std::move(words));
    const std::string sOutput = tool.ReadAll();
    // Both the exit code and the exact reply must fit, so any further output counts as a failure
    // too.
    return tool.Wait() == 0 && sOutput == "response: ok\n";
}

bool CLaserHand::Command(std::vector<std::string> words) {
    return Command(k_unRightController, std::move(words));
}

bool CLaserHand::WaitForNextFrames() {
    const uint64_t ulNumber = GetHeadsetPicture().value_or(HeadsetPicture_t{}).ulNumber;
    // With picture 10 at the start, 13 is the first that ends the wait, which leaves room for
    // pictures begun before the command took effect.
    return WaitForHeadsetPicture(
               [&](const HeadsetPicture_t& picture) { return picture.ulNumber > ulNumber + 2; })
        .has_value();
}

std::optional<HmdVector3_t> CLaserHand::OnOverlay(VROverlayHandle_t ulOverlay, OverlayPixel_t pixel,
                                                  float flWidth, float flHeight) const {
    CurvedPanel placement{};
    {
        // The placement is copied within this block, so the state is not held during the geometry.
        const auto pState = m_state.Lock();
        const SystemLayerOverlay_t* pOverlay = pState ? pState->GetOverlay(ulOverlay) : nullptr;
        if (!pOverlay || !(pOverlay->ucStateBits & OverlayState_Visible))
            return std::nullopt;
        placement = pOverlay->placement;
    }
    // Pixels become fractions of the overlay's size: pixel 480 of a width of 1920 is 0.25.
    return Matrix34_GetTranslation(
        CurvedPanel_WorldFrameAt(placement, {{pixel.x / flWidth, pixel.y / flHeight}}));
}

bool CLaserHand::AimAt(const HmdVector3_t& vTarget) {
    const HmdMatrix34_t xfTip = GetTip();
    const HmdVector3_t vOrigin = Matrix34_GetTranslation(xfTip);
    const HmdVector3_t vDirection = -Matrix34_GetColumn(xfTip, 2);
    // Finds where the laser meets the plane of constant z through the target, which needs a
    // direction with some z in it. From z = 0 to a target at z = -2 with a direction of -0.8 in z,
    // that is 2.5 along the laser.
    const HmdVector3_t vHit =
        vOrigin + vDirection * ((vTarget.v[2] - vOrigin.v[2]) / vDirection.v[2]);
    // The controller moves without turning, so the hit moves by the same amount: a hit at x = 0.2
    // for a target at x = 0.5 shifts it by 0.3. Its z stays as it was.
    const HmdVector3_t vPosition = Matrix34_GetTranslation(m_xfController) + (vTarget - vHit);
    char rchPosition[3][16];
    for (int i = 0; i < 3; ++i)
        std::snprintf(rchPosition[i], sizeof(rchPosition[i]), "%.5f", vPosition.v[i]);
    if (!Command({"pose", rchPosition[0], rchPosition[1], rchPosition[2]}))
        return false;
    // The kept pose follows only after the command succeeded, so a refused move leaves it where
    // the controller still is.
    for (int i = 0; i < 3; ++i)
        m_xfController.m[i][3] = vPosition.v[i];
    return WaitForNextFrames();
}

bool CLaserHand::Press(const std::string& sInput) {
    // Each half waits for new pictures, so the press is held for some frames before the release.
    return Hold(sInput, true) && Hold(sInput, false);
}

bool CLaserHand::Hold(const std::string& sInput, bool bDown) {
    const char* pchValue = bDown ? "1" : "0";
    std::vector<std::string> words{"input", "/input/" + sInput + "/click", pchValue};
    // A trigger's value moves with its click, as a real one's does.
    if (sInput == "trigger")
        words.insert(words.end(), {"/input/trigger/value", pchValue});
    return Command(std::move(words)) && WaitForNextFrames();
}

bool CLaserHand::TiltThumbstick(float flX, float flY) {
    // A person's thumb touches the stick while it tilts it.
    const bool bTouched = flX != 0 || flY != 0;
    return Command({"input", "/input/thumbstick/touch", bTouched ? "1" : "0", "/input/thumbstick/x",
                    std::to_string(flX), "/input/thumbstick/y", std::to_string(flY)}) &&
           WaitForNextFrames();
}

bool CLaserHand::AimAtPixel(VROverlayHandle_t ulOverlay, OverlayPixel_t pixel, float flWidth,
                            float flHeight) {
    const auto vTarget = OnOverlay(ulOverlay, pixel, flWidth, flHeight);
    // The shared state must name this overlay as the pointer's before a click can count for it.
    // The two waits after that let at least six more picture numbers pass.
    return vTarget && AimAt(*vTarget) &&
           WaitFor([&] { return m_state.Lock()->ulPointerOverlay == ulOverlay; }) &&
           WaitForNextFrames() && WaitForNextFrames();
}

bool CLaserHand::Click(VROverlayHandle_t ulOverlay, OverlayPixel_t pixel, float flWidth,
                       float flHeight) {
    return AimAtPixel(ulOverlay, pixel, flWidth, flHeight) && Press("trigger");
}

std::optional<HmdMatrix34_t> MoveHeadTo(const HmdVector3_t& vPosition) {
    std::vector<std::string> words{"pose"};
    for (const float flCoordinate : vPosition.v) {
        char rchCoordinate[16];
        std::snprintf(rchCoordinate, sizeof(rchCoordinate), "%.5f", flCoordinate);
        words.emplace_back(rchCoordinate);
    }
    if (!CLaserHand::Command(k_unTrackedDeviceIndex_Hmd, std::move(words)))
        return std::nullopt;
    HmdMatrix34_t xfHead{};
    // The last poll leaves the pose that is returned, as the system reports it and not as it was
    // asked for.
    const bool bArrived = WaitFor([&] {
        const TrackedDevicePose_t pose = GetDevicePose(k_unTrackedDeviceIndex_Hmd);
        xfHead = pose.xfDeviceToAbsoluteTracking;
        const HmdVector3_t vOff = Matrix34_GetTranslation(xfHead) - vPosition;
        // The offsets of the three axes are added up: 0.0004 m on each makes 0.0012 and is still
        // too far. Rounding the command to five decimals stays well below the limit.
        return pose.bPoseIsValid &&
               std::abs(vOff.v[0]) + std::abs(vOff.v[1]) + std::abs(vOff.v[2]) < 1e-3f;
    });
    if (!bArrived || !CLaserHand::WaitForNextFrames())
        return std::nullopt;
    return xfHead;
}

} // namespace support
