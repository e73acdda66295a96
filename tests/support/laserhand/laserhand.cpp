#include "support/laserhand/laserhand.h"

#include "support/childprocess.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/laser.h"
#include "support/waitfor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vr;

namespace support {

namespace {

/// A hand watches its pointer on a square of the overlay around the point it aims at, so many
/// steps of 1.5 mm each way: the pointer's ring is a few centimetres wide, any of it that moves
/// shows the glide, and the steps are finer than the headset's pixels.
constexpr int k_nWatchedSteps = 10;
constexpr float k_flWatchedStep = 0.0015f;
/// The colours of two pictures of a pointer at rest differ by no more than rounding.
constexpr int k_nAtRestTolerance = 3;
/// The pictures compared lie so many presents apart, so that a slow glide still shows.
constexpr uint64_t k_ulAtRestPresents = 2;
/// Aimed closer than this to where it aimed last, in metres, the pointer is there already.
constexpr float k_flSameAim = 0.01f;

/// The colours of two pictures of one place differ by no more than rounding.
bool LookAlike(const std::vector<Rgba_t>& a, const std::vector<Rgba_t>& b) {
    return std::ranges::equal(a, b,
                              [](Rgba_t x, Rgba_t y) { return x.IsNear(y, k_nAtRestTolerance); });
}

} // namespace

CLaserHand::CLaserHand() {
    m_state.Init();
    m_xfController = GetDevicePose(k_unRightController).xfDeviceToAbsoluteTracking;
    m_xfControllerFromTip = Matrix34_InvertRigid(m_xfController) * GetRightLaserTip();
}

bool CLaserHand::Command(TrackedDeviceIndex_t unDevice, std::vector<std::string> words) {
    words.insert(words.begin(),
                 {RuntimePath("bin/linux64/hubctl"), "--cmd", std::to_string(unDevice)});
    CChildProcess tool = StartProgram(std::move(words));
    const std::string sOutput = tool.ReadAll();
    return tool.Wait() == 0 && sOutput == "response: ok\n";
}

bool CLaserHand::Command(std::vector<std::string> words) {
    return Command(k_unRightController, std::move(words));
}

bool CLaserHand::WaitForNextFrames() {
    const uint64_t ulNumber = GetHeadsetPicture().value_or(HeadsetPicture_t{}).ulNumber;
    return WaitForHeadsetPicture(
               [&](const HeadsetPicture_t& picture) { return picture.ulNumber > ulNumber + 2; })
        .has_value();
}

std::optional<CurvedPanel> CLaserHand::GetPlacement(VROverlayHandle_t ulOverlay) const {
    const auto pState = m_state.Lock();
    const SystemLayerOverlay_t* pOverlay = pState ? pState->GetOverlay(ulOverlay) : nullptr;
    // An overlay counts as visible once it is shown, a frame or more before the compositor first
    // draws it; until then its placement is not where it will be drawn.
    constexpr uint8_t k_ucDrawn = OverlayState_Visible | OverlayState_Rendered;
    if (!pOverlay || (pOverlay->ucStateBits & k_ucDrawn) != k_ucDrawn)
        return std::nullopt;
    return pOverlay->placement;
}

bool CLaserHand::WaitUntilDrawn(VROverlayHandle_t ulOverlay) const {
    return WaitFor([&] { return GetPlacement(ulOverlay).has_value(); });
}

std::optional<HmdVector3_t> CLaserHand::OnOverlay(VROverlayHandle_t ulOverlay, OverlayPixel_t pixel,
                                                  float flWidth, float flHeight) const {
    const std::optional<CurvedPanel> placement = GetPlacement(ulOverlay);
    if (!placement)
        return std::nullopt;
    return Matrix34_GetTranslation(
        CurvedPanel_WorldFrameAt(*placement, {{pixel.x / flWidth, pixel.y / flHeight}}));
}

std::vector<Rgba_t> CLaserHand::SeenAround(const HeadsetPicture_t& picture,
                                           VROverlayHandle_t ulOverlay, OverlayPixel_t pixel,
                                           float flWidth, float flHeight) const {
    const std::optional<CurvedPanel> placement = GetPlacement(ulOverlay);
    if (!placement || !(placement->flWidth > 0) || !(placement->flHeight > 0))
        return {};
    const HmdMatrix34_t xfHeadFromStanding =
        Matrix34_InvertRigid(GetDevicePose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking);
    const HmdVector2_t vCentre{{pixel.x / flWidth, pixel.y / flHeight}};
    std::vector<Rgba_t> seen;
    for (int nDown = -k_nWatchedSteps; nDown <= k_nWatchedSteps; ++nDown) {
        for (int nRight = -k_nWatchedSteps; nRight <= k_nWatchedSteps; ++nRight) {
            const HmdVector2_t vAt{
                {vCentre.v[0] + static_cast<float>(nRight) * k_flWatchedStep / placement->flWidth,
                 vCentre.v[1] + static_cast<float>(nDown) * k_flWatchedStep / placement->flHeight}};
            const HmdVector3_t vPoint =
                Matrix34_GetTranslation(CurvedPanel_WorldFrameAt(*placement, vAt));
            seen.push_back(GetHeadPointPixel(picture, *VRSystem(), Eye_Left,
                                             Matrix34_TransformPoint(xfHeadFromStanding, vPoint)));
        }
    }
    return seen;
}

bool CLaserHand::WaitForPointerAtRest(VROverlayHandle_t ulOverlay, OverlayPixel_t pixel,
                                      float flWidth, float flHeight,
                                      const std::vector<Rgba_t>& withoutPointer) const {
    uint64_t ulLastNumber = 0;
    std::vector<Rgba_t> lastSeen;
    return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
               if (!lastSeen.empty() && picture.ulNumber < ulLastNumber + k_ulAtRestPresents)
                   return false;
               std::vector<Rgba_t> seen = SeenAround(picture, ulOverlay, pixel, flWidth, flHeight);
               // A place that the pointer has not reached yet is at rest too.
               const bool bArrived = withoutPointer.empty() || !LookAlike(seen, withoutPointer);
               const bool bAtRest = bArrived && !seen.empty() && LookAlike(seen, lastSeen);
               ulLastNumber = picture.ulNumber;
               lastSeen = std::move(seen);
               return bAtRest;
           })
        .has_value();
}

bool CLaserHand::AimAt(const HmdVector3_t& vTarget) {
    const HmdMatrix34_t xfTip = GetTip();
    const HmdVector3_t vOrigin = Matrix34_GetTranslation(xfTip);
    const HmdVector3_t vDirection = -Matrix34_GetColumn(xfTip, 2);
    const HmdVector3_t vHit =
        vOrigin + vDirection * ((vTarget.v[2] - vOrigin.v[2]) / vDirection.v[2]);
    const HmdVector3_t vPosition = Matrix34_GetTranslation(m_xfController) + (vTarget - vHit);
    char rchPosition[3][16];
    for (int i = 0; i < 3; ++i)
        std::snprintf(rchPosition[i], sizeof(rchPosition[i]), "%.5f", vPosition.v[i]);
    if (!Command({"pose", rchPosition[0], rchPosition[1], rchPosition[2]}))
        return false;
    for (int i = 0; i < 3; ++i)
        m_xfController.m[i][3] = vPosition.v[i];
    m_vLastAim = vTarget;
    return WaitForNextFrames();
}

bool CLaserHand::Press(const std::string& sInput) {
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
    if (!WaitUntilDrawn(ulOverlay))
        return false;
    const auto vTarget = OnOverlay(ulOverlay, pixel, flWidth, flHeight);
    if (!vTarget)
        return false;
    // Unless the hand aims where it aimed last, the pointer is elsewhere: its arrival changes
    // what the headset shows there.
    std::vector<Rgba_t> withoutPointer;
    const auto before = GetHeadsetPicture();
    if (before && (!m_vLastAim || Vector_Distance(*m_vLastAim, *vTarget) > k_flSameAim))
        withoutPointer = SeenAround(*before, ulOverlay, pixel, flWidth, flHeight);
    return AimAt(*vTarget) &&
           WaitFor([&] { return m_state.Lock()->ulPointerOverlay == ulOverlay; }) &&
           WaitForPointerAtRest(ulOverlay, pixel, flWidth, flHeight, withoutPointer);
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
    const bool bArrived = WaitFor([&] {
        const TrackedDevicePose_t pose = GetDevicePose(k_unTrackedDeviceIndex_Hmd);
        xfHead = pose.xfDeviceToAbsoluteTracking;
        const HmdVector3_t vOff = Matrix34_GetTranslation(xfHead) - vPosition;
        return pose.bPoseIsValid &&
               std::abs(vOff.v[0]) + std::abs(vOff.v[1]) + std::abs(vOff.v[2]) < 1e-3f;
    });
    if (!bArrived || !CLaserHand::WaitForNextFrames())
        return std::nullopt;
    return xfHead;
}

} // namespace support
