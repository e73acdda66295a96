/*
 * Turns a snapshot of a device into the stem of its description token, and builds the coloured
 * links of the popover's texts. The stem joins two lookups, one for the state and one for the
 * device kind; nothing is kept between calls.
 */
#include "statuspanel/window/statuswindowwidgets/popovertexts.h"

#include "statuspanel/window/statuscodes.h"
#include "statuspanel/window/vrstate.h"

namespace {

const char* DeviceKind(int32_t nDeviceClass) {
    switch (nDeviceClass) {
    case 1:
        return "HMD";
    case 2:
        return "Controller";
    case 3:
        return "Tracker";
    case 4:
        return "Base";
    default:
        return "Invalid";
    }
}

// The order ranks the states: off, standby and not ready win over a missing pose, and a low
// battery counts only when none of these holds.
const char* StateSuffix(const PopoverSubject_t& subject) {
    if (subject.nVRState == vr::VRState_Undefined || subject.nVRState == vr::VRState_Off)
        return "_Off";
    if (subject.nVRState == vr::VRState_Standby)
        return "_Standby";
    if (subject.nVRState == vr::VRState_NotReady)
        return "_NotReady";
    if (subject.ulWarnings & StatusWarning_TrackingDevice_NoPose) {
        const bool bTrackedByCameras =
            subject.bInsideOutTracking &&
            (subject.nEffectiveDeviceClass == 1 || subject.nEffectiveDeviceClass == 2);
        return bTrackedByCameras ? "_NoCameraPose" : "_NoPose";
    }
    return subject.bBatteryLow ? "_LowBattery" : "_Pose";
}

} // namespace

QString PopoverDescriptionStem(const PopoverSubject_t& subject) {
    // The suffix brings its own leading underscore, hence none before %1.
    return QStringLiteral("Popover%1_%2")
        .arg(QLatin1String(StateSuffix(subject)),
             QLatin1String(DeviceKind(subject.nEffectiveDeviceClass)));
}

// The href stands in single quotes, which toHtmlEscaped() leaves alone, so they are replaced
// separately, and afterwards, or the ampersand of the replacement would itself be escaped.
QString BuildPopoverLink(const QString& sText, const QString& sUrl, const QColor& linkColor) {
    // One pass, so that a "%3" in the text stays as it is.
    return QStringLiteral("<a style ='color: rgb(%3,%4,%5);' href='%2'>%1</a>")
        .arg(sText.toHtmlEscaped(), sUrl.toHtmlEscaped().replace('\'', QLatin1String("&#39;")),
             QString::number(linkColor.red()), QString::number(linkColor.green()),
             QString::number(linkColor.blue()));
}
