#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

/// What the popover shows of one device button: its state, and what its device and the system
/// say about it, as the button reads them at the time.
struct PopoverSubject_t {
    int32_t nVRState = -1;
    /// The status warning bits.
    uint64_t ulWarnings = 0;
    /// 1 headset, 2 controller, 3 tracker, 4 base station; anything else is none of these.
    int32_t nDeviceClass = 0;
    /// The class that names the device's kind in the texts.
    int32_t nEffectiveDeviceClass = 0;
    /// The headset tracks with cameras of its own.
    bool bInsideOutTracking = false;
    bool bBatteryLow = false;
    int32_t nDeviceIndex = -1;

    /// Whether the device has a status object; without one there is no battery and no action
    /// for a base station.
    bool bHasStatusObject = false;
    bool bProvidesBattery = false;
    float flBatteryLevel = 0;
    bool bCharging = false;
    /// A base station's mode letter or channel digits; empty for none.
    QString sModeLabel;
    /// A base station that can be made to blink, with the radio that would do it up.
    bool bCanIdentify = false;

    bool bNeedsFirmwareUpdate = false;
    /// Empty when the device could not say whether it updates by hand.
    std::optional<bool> updatesManually;
    QString sManualUpdateUrl;

    /// The headset pairs controllers of its own, which the pairing wizard is for.
    bool bCanPairControllers = false;

    /// Of the system, for the warnings that are not the device's own.
    int32_t nChaperoneState = 1;
    bool bBaseStationsTooFarApart = false;
    bool bSingleBaseStationHintSeen = false;
    float flBaseStationDistance = 0;
    /// 1 and 2 are the two makers whose drivers the headset's direct mode needs.
    int32_t nGraphicsVendor = 0;
    QString sGraphicsDriverVersion;
    QString sRequiredGraphicsDriverVersion;
};

/// The token stem of the description entry: Popover, the state, the device kind, such as
/// Popover_NoPose_Controller for a controller without a pose.
QString PopoverDescriptionStem(const PopoverSubject_t& subject);

/// A link of the popover's texts, in the label's link colour. Text and URL come from token
/// files, drivers and devices: both are escaped, so that neither can add markup or attributes.
QString BuildPopoverLink(const QString& sText, const QString& sUrl, const QColor& linkColor);
