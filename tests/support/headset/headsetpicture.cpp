/*
 * Reads the headset's picture from one of two places: a window on the test's desktop when the
 * panel's link is Desktop, otherwise a capture of the panel, which alone heeds the deadline and
 * fills in the vsync and picture number.
 */
#include "support/headset/headsetpicture.h"

#include "rtpanel/panel/panelcapture.h"

#include <cstring>

namespace support {
namespace {

std::optional<HeadsetPicture_t> GrabWindow(const PanelDescription_t& panel,
                                           const CVirtualDesktop* pDesktop) {
    if (!pDesktop)
        throw std::logic_error("The headset is a window: name the desktop that it is on");
    // The headset's window must lie at the desktop's top left corner, as the panel's pixels are
    // read from (0, 0) on.
    const Picture_t desktop = pDesktop->Grab();
    HeadsetPicture_t picture{{panel.unWidth, panel.unHeight}};
    for (uint32_t y = 0; y < panel.unHeight; ++y) {
        for (uint32_t x = 0; x < panel.unWidth; ++x)
            picture.pixels.push_back(desktop.At(x, y));
    }
    return picture;
}

} // namespace

Rgba_t HeadsetPicture_t::AtEye(int nEye, float flU, float flV) const {
    // On a panel of 256 by 128, the middle of eye 1 is (1 + 0.5) * 128 = 192 across and 64 down.
    return At(static_cast<uint32_t>((nEye + flU) * (unWidth / 2)),
              static_cast<uint32_t>(flV * unHeight));
}

std::optional<HeadsetPicture_t> GetHeadsetPicture(const CVirtualDesktop* pDesktop,
                                                  os::CDeadline deadline) {
    const auto pConnector = CPanelConnector::Find();
    if (pConnector && pConnector->GetDescription().eLink == EPanelLink::Desktop)
        return GrabWindow(pConnector->GetDescription(), pDesktop);

    const std::optional<PanelPicture_t> shown = CapturePanel(deadline);
    if (!shown)
        return std::nullopt;
    const Image_t& image = shown->image;
    // The pixels get their full size here, because the memcpy below cannot grow them.
    HeadsetPicture_t picture{
        {image.unWidth, image.unHeight, Pixels(size_t{image.unWidth} * image.unHeight)},
        shown->ulVsync,
        shown->ulNumber};
    std::memcpy(static_cast<void*>(picture.pixels.data()), image.pixels.data(),
                image.pixels.size());
    return picture;
}

} // namespace support
