/*
 * Takes one snapshot of the desktop's monitors in the constructor and answers lookups from it
 * afterwards. The headset's display is recognised by comparing each rectangle with the window
 * bounds that the interface context reports at that moment. Nothing changes the list later, so
 * indices and record pointers hold as long as the object does. GetDisplayInfo keeps one snapshot
 * for the process, so its first call must come once the interface context is ready, or no record
 * is ever marked as the headset's.
 */
#include "vrcommon/hostsystem/displayinfo.h"

#include "os/display/desktop.h"
#include "os/display/displayadapter.h"
#include "tandril/extendeddisplay.h"
#include "vrcommon/context/interfacecontext.h"

#include <algorithm>
#include <utility>

namespace {

bool IsHmdWindow(const os::DesktopDisplay_t& display) {
    vr::IVRExtendedDisplay* pHmd = vr_internal::VRExtendedDisplay();
    if (!pHmd)
        return false;
    int32_t nX = 0, nY = 0;
    uint32_t unWidth = 0, unHeight = 0;
    pHmd->GetWindowBounds(&nX, &nY, &unWidth, &unHeight);
    // The widths differ in signedness; cmp_equal compares their values, so a negative one never
    // matches a large unsigned one.
    return nX == display.nX && nY == display.nY && std::cmp_equal(unWidth, display.nWidth) &&
           std::cmp_equal(unHeight, display.nHeight);
}

} // namespace

CDisplayInfo::CDisplayInfo() {
    const os::DisplayAdapter_t adapter = os::FindDisplayAdapter().value_or(os::DisplayAdapter_t());
    for (const os::DesktopDisplay_t& display : os::ListDesktopDisplays()) {
        // Monitors that mirror each other are listed apart, each with the same rectangle.
        const auto mirrored = std::ranges::find_if(m_displays, [&](const DisplayRecord_t& known) {
            return known.nLeft == display.nX && known.nTop == display.nY &&
                   known.nRight == display.nX + display.nWidth &&
                   known.nBottom == display.nY + display.nHeight;
        });
        // The first monitor listed gives the record its name, and the others only raise the count:
        // two at 0,0 with 1920 x 1080 make one record with a count of 2.
        if (mirrored != m_displays.end()) {
            ++mirrored->unMonitorCount;
            continue;
        }
        // The arguments are evaluated before the record goes in, so the list is empty just for the
        // first display, which becomes the primary one.
        m_displays.push_back({.sName = display.sName,
                              .sAdapterDescription = adapter.sDescription,
                              .sDriverVersion = adapter.sDriverVersion,
                              .nLeft = display.nX,
                              .nTop = display.nY,
                              .nRight = display.nX + display.nWidth,
                              .nBottom = display.nY + display.nHeight,
                              .bPrimary = m_displays.empty(),
                              .bHmd = IsHmdWindow(display)});
    }
}

const DisplayRecord_t* CDisplayInfo::GetDisplay(int32_t nIndex) const {
    return nIndex >= 0 && nIndex < GetDisplayCount() ? &m_displays[nIndex] : nullptr;
}

int32_t CDisplayInfo::GetHmdDisplayIndex() const {
    const auto found = std::ranges::find(m_displays, true, &DisplayRecord_t::bHmd);
    return found == m_displays.end() ? -1 : static_cast<int32_t>(found - m_displays.begin());
}

std::string CDisplayInfo::GetHmdAdapterDriverVersion() const {
    // An index of -1 is passed on as it is, since GetDisplay turns it into null.
    const DisplayRecord_t* pDisplay = GetDisplay(GetHmdDisplayIndex());
    return pDisplay ? pDisplay->sDriverVersion : std::string();
}

const CDisplayInfo& GetDisplayInfo() {
    static const CDisplayInfo s_displayInfo;
    return s_displayInfo;
}
