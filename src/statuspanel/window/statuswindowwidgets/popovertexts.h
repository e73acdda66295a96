#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

/// What the popover shows of one device button.
struct PopoverSubject_t {
    int32_t nVRState = -1;
    /// The status warning bits.
    uint64_t ulWarnings = 0;
    /// 1 headset, 2 controller, 3 tracker, 4 base station; anything else is none of these.
    int32_t nEffectiveDeviceClass = 0;
    /// The headset tracks with cameras of its own.
    bool bInsideOutTracking = false;
    bool bBatteryLow = false;
    int32_t nDeviceIndex = -1;
};

/// The token stem of the description entry: Popover, the state, the device kind, such as
/// Popover_NoPose_Controller for a controller without a pose.
QString PopoverDescriptionStem(const PopoverSubject_t& subject);

/// A link of the popover's texts, in the label's link colour. Text and URL come from token
/// files, drivers and devices: both are escaped, so that neither can add markup or attributes.
QString BuildPopoverLink(const QString& sText, const QString& sUrl, const QColor& linkColor);
