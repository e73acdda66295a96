#pragma once

#include "support/headset/headsetpicture.h"
#include "support/privatefolders.h"
#include "tandril/tandril_api.h"
#include "vrcommon/math/curvedpanel.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <optional>
#include <string>
#include <vector>

namespace support {

/// A point of an overlay's picture, in its pixels from the top left.
struct OverlayPixel_t {
    float x, y;
};

/// The right hand of a person who works overlays with the simulated right controller: its
/// buttons and poses go to the driver as hubctl gives them. The controller keeps its orientation
/// at rest, and moves so that its laser passes where it aims. While the system keyboard takes the
/// input, this process is told no poses, so the hand keeps its own account of where it is.
class CLaserHand {
public:
    /// Takes the controller where it is now; the system must run with its poses valid.
    CLaserHand();

    /// Where the compositor draws that pixel of the overlay, which has that many, in the standing
    /// space; nothing while the overlay is not visible or not drawn yet.
    std::optional<vr::HmdVector3_t> OnOverlay(vr::VROverlayHandle_t ulOverlay, OverlayPixel_t pixel,
                                              float flWidth, float flHeight) const;

    /// Returns once the compositor draws the overlay, as a person waits to see one that was just
    /// opened; false when it is not drawn within the tests' patience.
    [[nodiscard]] bool WaitUntilDrawn(vr::VROverlayHandle_t ulOverlay) const;

    [[nodiscard]] bool AimAt(const vr::HmdVector3_t& vTarget);
    /// Presses and lets go a button: "trigger", "system", "a" ...
    [[nodiscard]] bool Press(const std::string& sInput);
    /// Presses a button, or lets it go, and returns once the compositor has read it.
    [[nodiscard]] bool Hold(const std::string& sInput, bool bDown);
    /// Holds the thumbstick so far from its centre, from -1 to 1 on each axis, up and right
    /// positive, and returns once the compositor has read it; at 0, 0 it rests.
    [[nodiscard]] bool TiltThumbstick(float flX, float flY);
    /// Once the compositor draws the overlay, aims at that pixel of it and returns once the
    /// laser's pointer is on it and the headset shows it at rest, glided to where it aims, as a
    /// person waits to see it before a click.
    [[nodiscard]] bool AimAtPixel(vr::VROverlayHandle_t ulOverlay, OverlayPixel_t pixel,
                                  float flWidth, float flHeight);
    /// Aims so and pulls the trigger.
    [[nodiscard]] bool Click(vr::VROverlayHandle_t ulOverlay, OverlayPixel_t pixel, float flWidth,
                             float flHeight);

    /// Where the laser starts, and its axes: it points along -z.
    vr::HmdMatrix34_t GetTip() const { return m_xfController * m_xfControllerFromTip; }

    /// Returns once the compositor has drawn a few frames more, so that it has read the controller
    /// again.
    [[nodiscard]] static bool WaitForNextFrames();

    /// Gives the simulated device of that index a command as hubctl gives it: "pose X Y Z" ...
    [[nodiscard]] static bool Command(vr::TrackedDeviceIndex_t unDevice,
                                      std::vector<std::string> words);

private:
    /// To the right controller.
    [[nodiscard]] static bool Command(std::vector<std::string> words);

    /// Where the compositor drew the overlay in its last frame; nothing while it is not visible or
    /// was not drawn.
    std::optional<CurvedPanel> GetPlacement(vr::VROverlayHandle_t ulOverlay) const;
    /// What the left eye sees of the overlay around that pixel, where the laser's pointer and the
    /// end of its beam are while it aims there; empty while the overlay is not visible.
    std::vector<Rgba_t> SeenAround(const HeadsetPicture_t& picture, vr::VROverlayHandle_t ulOverlay,
                                   OverlayPixel_t pixel, float flWidth, float flHeight) const;
    /// Returns once two pictures, presented frames apart, show the same there, and that is not
    /// what it showed without the pointer (when that is given): the pointer has come and no
    /// longer glides.
    [[nodiscard]] bool WaitForPointerAtRest(vr::VROverlayHandle_t ulOverlay, OverlayPixel_t pixel,
                                            float flWidth, float flHeight,
                                            const std::vector<Rgba_t>& withoutPointer) const;

    CSharedBlock<SystemLayerSharedState_t> m_state;
    vr::HmdMatrix34_t m_xfController{};
    vr::HmdMatrix34_t m_xfControllerFromTip{};
    /// Where the laser passes since the hand last aimed; nothing before it aimed.
    std::optional<vr::HmdVector3_t> m_vLastAim;
};

/// Takes the person's head, the simulated headset, to that point of the standing space, looking
/// ahead as at rest, and returns its pose once the compositor has drawn from there.
[[nodiscard]] std::optional<vr::HmdMatrix34_t> MoveHeadTo(const vr::HmdVector3_t& vPosition);

} // namespace support
