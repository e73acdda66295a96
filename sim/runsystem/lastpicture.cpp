/*
 * Keeps the newest picture of the headset panel taken while the watched program still ran, and
 * writes it as a PNG once main has stopped the system.
 */
#include "runsystem/lastpicture.h"

#include "rtpanel/panel/panelcapture.h"
#include "vrcommon/images/png.h"

#include <cstdio>

using namespace std::chrono_literals;

void CLastPicture::Update(os::CProcess& program, bool bLastChance) {
    if (m_sFile.empty() || (!bLastChance && !m_nextLook.HasPassed()))
        return;
    std::optional<PanelPicture_t> picture = CapturePanel(1s);
    // The program may end during the capture, so a picture counts only if it still runs
    // afterwards; otherwise the earlier image stays.
    if (picture && !program.WaitForExit(0s))
        m_image = std::move(picture->image);
    m_nextLook = 100ms;
}

bool CLastPicture::Save() const {
    // No file asked for counts as success, so main keeps the program's own exit status.
    if (m_sFile.empty())
        return true;
    if (!m_image) {
        std::fputs("No picture: the headset showed nothing while the program ran, or it is a "
                   "window on the desktop.\n",
                   stderr);
        return false;
    }
    const bool bWritten = WritePngFile(m_sFile, m_image->unWidth, m_image->unHeight,
                                       Image_t::k_unPixelSize, m_image->pixels.data());
    if (!bWritten)
        std::fprintf(stderr, "Unable to write %s\n", m_sFile.c_str());
    return bWritten;
}
