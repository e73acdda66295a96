// The "<Devices>" section of the system report: one block per tracked device with its identity,
// its paths, every firmware version beside the one the firmware manifest expects, and the
// details of its class.

#include "systemreportworker.h"

#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/paths.h"
#include "tandril/properties.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

#include <QMetaObject>

#include <vector>

namespace {

using namespace vr;

// The first size tried for a path; PathHandleText grows its buffer when the path needs more.
constexpr uint32_t k_unPathBufferSize = 1024;
// A property text longer than this is cut.
constexpr uint32_t k_unPropertyStringSize = 32768;
// Values compared with the nClass of a device input. A device of another class gets the common
// lines only.
constexpr int32_t k_nClassHeadset = 1;
constexpr int32_t k_nClassController = 2;
constexpr int32_t k_nClassTracker = 3;
constexpr int32_t k_nClassBaseStation = 4;

/// Property reads of one device; a failed read is empty and says so.
class CDeviceReader {
public:
    CDeviceReader(IVRSystem& system, TrackedDeviceIndex_t unDevice)
        : m_system(system), m_unDevice(unDevice) {}

    // An empty optional means that the read failed, which callers use to leave out a whole line; a
    // property that is present but empty still yields a string. The large buffer lives on the heap
    // and is made anew for each read.
    std::optional<QString> String(ETrackedDeviceProperty eProperty) const {
        ETrackedPropertyError eError = TrackedProp_Success;
        std::vector<char> buffer(k_unPropertyStringSize);
        m_system.GetStringTrackedDeviceProperty(m_unDevice, eProperty, buffer.data(),
                                                static_cast<uint32_t>(buffer.size()), &eError);
        if (eError != TrackedProp_Success)
            return std::nullopt;
        return QString::fromUtf8(buffer.data());
    }
    // For lines that are written in any case: a failed read leaves the value blank.
    QString Text(ETrackedDeviceProperty eProperty) const {
        return String(eProperty).value_or(QString());
    }

    // Keeps a missing property apart from a stored 0, so a version line appears only when the
    // device has that property.
    std::optional<uint64_t> Uint64(ETrackedDeviceProperty eProperty) const {
        ETrackedPropertyError eError = TrackedProp_Success;
        const uint64_t ulValue =
            m_system.GetUint64TrackedDeviceProperty(m_unDevice, eProperty, &eError);
        if (eError != TrackedProp_Success)
            return std::nullopt;
        return ulValue;
    }
    uint64_t Uint64OrZero(ETrackedDeviceProperty eProperty) const {
        return Uint64(eProperty).value_or(0);
    }
    // No error is requested, so the caller prints whatever value the call returns, also after a
    // failed read.
    float Float(ETrackedDeviceProperty eProperty) const {
        return m_system.GetFloatTrackedDeviceProperty(m_unDevice, eProperty, nullptr);
    }
    int32_t Int32(ETrackedDeviceProperty eProperty) const {
        return m_system.GetInt32TrackedDeviceProperty(m_unDevice, eProperty, nullptr);
    }

private:
    // Borrowed, so the interface must outlive the reader, which lives only while one device block
    // is written.
    IVRSystem& m_system;
    TrackedDeviceIndex_t m_unDevice;
};

QString Number(uint64_t ulValue) {
    return QString::number(ulValue);
}

// Six significant digits, without trailing zeros: 0.0635 stays "0.0635" and 90 becomes "90".
QString FloatText(float flValue) {
    return QString::number(flValue, 'g', 6);
}

// Marks only a version older than the manifest's: 5 against 7 is marked, 7 against 7 or 8 against
// 7 is not. A manifest version of 0 can never cause a mark, since no unsigned value is below it;
// callers rely on this for components without an expected version.
QString UpdateMark(uint64_t ulCurrent, uint64_t ulManifest) {
    return ulCurrent < ulManifest ? QStringLiteral("(Update necessary)") : QString();
}

/// One version line of the table: which property, which manifest component, and how it reads.
struct VersionLine_t {
    ETrackedDeviceProperty eProperty;
    const char* pchComponent;
    const char* pchLabel;
    // WithDate reserves a place for the date text, which stays blank where dateOf yields nothing.
    enum EForm { WithDate, WithoutDate } eForm;
};

// The row order is the line order in the report. The loop skips the radio row for base stations,
// whose own branch writes that line.
constexpr VersionLine_t k_plainVersionLines[] = {
    {Prop_VRCVersion_Uint64, "VRC", "VRC Version", VersionLine_t::WithDate},
    {Prop_RadioVersion_Uint64, "Radio", "Radio Version", VersionLine_t::WithDate},
    {Prop_PeripheralApplicationVersion_Uint64, "PeripheralApplication", "Peripheral MCU Version",
     VersionLine_t::WithoutDate},
    {Prop_DongleVersion_Uint64, "Dongle", "Dongle Version", VersionLine_t::WithDate},
};

// Written after the camera line, so moving these rows into the table above would change the order
// of the report.
constexpr VersionLine_t k_displayVersionLines[] = {
    {Prop_DisplayFirmwareVersion_Uint64, "Display", "Display Firmware", VersionLine_t::WithoutDate},
    {Prop_DisplayFPGAVersion_Uint64, "DisplayFPGA", "Display FPGA", VersionLine_t::WithoutDate},
};

// Written after the display bootloader and hardware lines, again in row order.
constexpr VersionLine_t k_audioVersionLines[] = {
    {Prop_AudioFirmwareVersion_Uint64, "Audio", "Audio Firmware", VersionLine_t::WithoutDate},
    {Prop_AudioBridgeFirmwareVersion_Uint64, "AudioBridge", "Audio Bridge Firmware",
     VersionLine_t::WithoutDate},
    {Prop_ImageBridgeFirmwareVersion_Uint64, "ImageBridge", "Image Bridge Firmware",
     VersionLine_t::WithoutDate},
};

/// "%1: \t%2 / %3 %4 %5\n" and the shorter forms, all with one multi-argument call.
QString VersionLineText(const QString& sLabel, uint64_t ulCurrent, uint64_t ulManifest,
                        const QString* psDate) {
    // A null date drops its place from the line, while an empty one leaves a blank there: 5
    // against 7 with an empty date gives "5 / 7", two spaces and the mark. Filling all places in
    // one call keeps a "%1" inside an inserted text from being replaced in turn.
    if (psDate)
        return QStringLiteral("%1: \t%2 / %3 %4 %5\n")
            .arg(sLabel, Number(ulCurrent), Number(ulManifest), *psDate,
                 UpdateMark(ulCurrent, ulManifest));
    return QStringLiteral("%1: \t%2 / %3 %4\n")
        .arg(sLabel, Number(ulCurrent), Number(ulManifest), UpdateMark(ulCurrent, ulManifest));
}

} // namespace

// Works in two steps: reads the handle stored at the path in the device's container, then turns
// that handle into text. Every failure gives an empty string, and the caller decides whether to
// show "Invalid" or no line.
QString CQSystemReportWorker::PathHandleText(uint64_t ulContainer, uint64_t ulHandle) const {
    if (!m_pPaths || ulHandle == 0)
        return {};
    // The value at the path is itself a path handle, which names the path to show.
    uint64_t ulTarget = 0;
    // A batch of one. The tag and the error come back in this same struct, so both are checked
    // after the call.
    PathBatchRead_t read{.ulPath = ulHandle,
                         .pBuffer = &ulTarget,
                         .unBufferSize = sizeof(ulTarget),
                         .unTag = k_unUint64PropertyTag,
                         .unRequiredSize = 0,
                         .eError = TrackedProp_Success,
                         .pchPath = nullptr};
    m_pPaths->ReadPathBatch(ulContainer, &read, 1);
    // The tag is checked as well as the error, because a value of another type in the buffer would
    // not be a handle.
    if (read.unTag != k_unUint64PropertyTag || read.eError != TrackedProp_Success || ulTarget == 0)
        return {};
    std::vector<char> buffer(k_unPathBufferSize);
    uint32_t unUsed = 0;
    ETrackedPropertyError eError = m_pPaths->HandleToString(
        ulTarget, buffer.data(), static_cast<uint32_t>(buffer.size()), &unUsed);
    // Retries once with the size the first call reported. A path that needs 1500 bytes fails with
    // the 1024-byte buffer, which is then resized to 1500. The second result replaces the first
    // error.
    if (eError == TrackedProp_BufferTooSmall && unUsed > buffer.size()) {
        buffer.resize(unUsed);
        eError = m_pPaths->HandleToString(ulTarget, buffer.data(),
                                          static_cast<uint32_t>(buffer.size()), &unUsed);
    }
    return eError == TrackedProp_Success ? QString::fromUtf8(buffer.data()) : QString();
}

void CQSystemReportWorker::AppendDevicesSection(QString& sReport,
                                                const SystemReportInputs_t& inputs) {
    // Both handles start at zero, which PathHandleText treats as no path, so a lookup that fills
    // in nothing leads to an empty text and not to a stray handle.
    PathHandle_t ulDevicePath = 0;
    PathHandle_t ulBestAlias = 0;
    m_pPaths->StringToHandle(&ulDevicePath, "/device_path");
    m_pPaths->StringToHandle(&ulBestAlias, "/best_alias_path");
    sReport += QStringLiteral("<Devices>\n");
    // Drivers add what they know to their devices once the report is announced.
    // The status controller posts on its own thread; this one does not wait for that.
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    // Queued with the controller as context, so the call runs from the event loop of the
    // controller's thread and is dropped if the controller is destroyed first.
    QMetaObject::invokeMethod(
        pStatus, [pStatus] { pStatus->PostGlobalEvent(VREvent_SystemReport_Started); },
        Qt::QueuedConnection);
    // The wait must stay between the announcement and the first property read, or text that
    // drivers add in response could miss the report. Its length is fixed: nothing here signals
    // that the drivers are done, and this thread is blocked meanwhile.
    ThreadSleep(m_unAnnouncementWaitMs);
    for (const SystemReportDevice_Inputs_t& device : inputs.devices)
        sReport += WriteDeviceBlock(device, inputs, ulDevicePath, ulBestAlias);
    sReport += QStringLiteral("</Devices>\n\n");
}

// Builds the block from top to bottom: identity, paths, versions common to all classes, lines of
// the device's class, then the driver's additional text. Most optional properties leave out their
// line when the read fails, while lines built with Text, Float or Int32 are written regardless.
QString CQSystemReportWorker::WriteDeviceBlock(const SystemReportDevice_Inputs_t& device,
                                               const SystemReportInputs_t& inputs,
                                               uint64_t ulDevicePathHandle,
                                               uint64_t ulBestAliasHandle) const {
    // Without the system interface the block is empty, so the section may hold nothing but its
    // tags.
    auto* pSystem = static_cast<IVRSystem*>(VR_GetGenericInterface(IVRSystem_Version, nullptr));
    if (!pSystem)
        return {};
    const auto unIndex = static_cast<TrackedDeviceIndex_t>(device.nIndex);
    const CDeviceReader read(*pSystem, unIndex);
    CFirmwareManifestQuery manifest(*GetFirmwareManifest());
    // Set before the first GetVersion call, so that every expected version in this block is looked
    // up under the same setting.
    manifest.SetBetaOverride(inputs.bFirmwareBetaOverride);
    const bool bBaseStation = device.nClass == k_nClassBaseStation;

    // Property reads use the index from 0, the report counts from 1: index 0 is headed "Device 1".
    // The additional tag at the end uses the same number.
    QString sBlock =
        QStringLiteral("Device %1 - %2 %3 %4 %5\n")
            .arg(QString::number(device.nIndex + 1), read.Text(Prop_SerialNumber_String),
                 device.sClassText, read.Text(Prop_ModelNumber_String),
                 read.Text(Prop_ManufacturerName_String));
    if (const auto sType = read.String(Prop_ControllerType_String))
        sBlock += QStringLiteral("Controller Type: \t") + *sType + u'\n';

    const PropertyContainerHandle_t ulContainer =
        m_pProperties->DeviceIndexToPropertyContainer(unIndex);
    // Looks the handle up in this device's container, so the same two handles serve every device.
    // The flag chooses what an unresolved path does: it prints "Invalid" or leaves the line out.
    const auto appendPath = [&](const QString& sLabel, uint64_t ulHandle, bool bInvalidWhenEmpty) {
        QString sText = PathHandleText(ulContainer, ulHandle);
        if (sText.isEmpty() && bInvalidWhenEmpty)
            sText = QStringLiteral("Invalid");
        if (!sText.isEmpty())
            AppendLabelValueLine(sBlock, sLabel, sText);
    };
    appendPath(QStringLiteral("Device Path:"), ulDevicePathHandle, true);
    // A base station without an alias gets no line, while other devices show "Invalid". The device
    // path above is reported for all classes.
    appendPath(QStringLiteral("Best Alias:"), ulBestAliasHandle, !bBaseStation);

    sBlock += QStringLiteral("Firmware: \t%1\nHardware Revision: \t%2\n")
                  .arg(read.Text(Prop_TrackingFirmwareVersion_String),
                       read.Text(Prop_HardwareRevision_String));
    // Decides two things below: whether version numbers are also shown as dates, and whether the
    // firmware and FPGA lines carry the Sentrel labels. Base stations are excluded even if their
    // tracking system has this name.
    const bool bFarspire =
        read.Text(Prop_TrackingSystemName_String).compare(u"farspire", Qt::CaseInsensitive) == 0 &&
        !bBaseStation;
    // The version number itself is what FormatDate receives, so no separate date property is read.
    // Other devices get an empty text.
    const auto dateOf = [&](uint64_t ulVersion) {
        return bFarspire ? QStringLiteral("(%1)").arg(
                               QString::fromStdString(FormatDate(static_cast<int64_t>(ulVersion))))
                         : QString();
    };

    // The value with its zero fallback is needed for every manifest lookup below, even if the
    // property is missing. The second read only tests whether the property exists.
    const uint64_t ulHardwareId = read.Uint64OrZero(Prop_HardwareRevision_Uint64);
    if (read.Uint64(Prop_HardwareRevision_Uint64)) {
        // Padded to eight hex digits: 0x1a2b is written as 0x00001a2b. A longer value is not cut.
        sBlock +=
            QStringLiteral("Hardware Id: \t0x%1\n").arg(ulHardwareId, 8, 16, QLatin1Char('0'));
        // Written only for a device that reports a hardware id.
        if (device.bNeedsFirmwareUpdate)
            sBlock += QStringLiteral("Firmware Update: \tUpdate necessary\n");
    }
    // Every expected version depends on the hardware id as well as on the component name. The code
    // below treats a result of 0 as no expected version.
    const auto manifestVersion = [&](const char* pchComponent) {
        return manifest.GetVersion(ulHardwareId, pchComponent);
    };
    if (const auto sComposite = read.String(Prop_CompositeFirmwareVersion_String))
        sBlock += QStringLiteral("Composite Version: \t") + *sComposite + u'\n';

    if (const auto ulFirmware = read.Uint64(Prop_FirmwareVersion_Uint64)) {
        // The "Sentrel" component takes precedence, and "Firmware" is asked only when that gives
        // 0. The label does not depend on which of them answered.
        uint64_t ulExpected = manifestVersion("Sentrel");
        if (ulExpected == 0)
            ulExpected = manifestVersion("Firmware");
        const QString sDate = dateOf(*ulFirmware);
        sBlock += VersionLineText(bFarspire ? QStringLiteral("Sentrel Firmware")
                                            : QStringLiteral("Firmware Version"),
                                  *ulFirmware, ulExpected, &sDate);
    }
    if (const auto ulFpga = read.Uint64(Prop_FPGAVersion_Uint64)) {
        // Shows the two low bytes as a pair beside the full number: 261, which is 0x0105, gives
        // "(1.5)". The pair goes where other lines have their date.
        const QString sBytes = QStringLiteral("(%1.%2)").arg(QString::number((*ulFpga >> 8) & 0xff),
                                                             QString::number(*ulFpga & 0xff));
        sBlock += VersionLineText(bFarspire ? QStringLiteral("Sentrel FPGA")
                                            : QStringLiteral("FPGA Version"),
                                  *ulFpga, manifestVersion("SentrelFPGA"), &sBytes);
    }
    for (const VersionLine_t& line : k_plainVersionLines) {
        // The base-station branch below writes the radio line itself, with cases that this table
        // can't express; without the skip the line could appear twice.
        if (line.eProperty == Prop_RadioVersion_Uint64 && bBaseStation)
            continue;
        if (const auto ulCurrent = read.Uint64(line.eProperty)) {
            const QString sDate = dateOf(*ulCurrent);
            sBlock += VersionLineText(QString::fromLatin1(line.pchLabel), *ulCurrent,
                                      manifestVersion(line.pchComponent),
                                      line.eForm == VersionLine_t::WithDate ? &sDate : nullptr);
        }
    }
    // The description takes the place of a date here, and a missing one reads "Unknown".
    if (const auto ulCamera = read.Uint64(Prop_CameraFirmwareVersion_Uint64)) {
        QString sDescription = read.Text(Prop_CameraFirmwareDescription_String);
        if (sDescription.isEmpty())
            sDescription = QStringLiteral("Unknown");
        const uint64_t ulExpected = manifestVersion("Camera");
        sBlock += QStringLiteral("Camera Firmware: \t%1 / %2 (%3) %4\n")
                      .arg(Number(*ulCamera), Number(ulExpected), sDescription,
                           UpdateMark(*ulCamera, ulExpected));
    } else if (device.nClass == k_nClassHeadset) {
        // Only a headset states that the version is missing; for other classes the line is left
        // out.
        sBlock += QStringLiteral("Camera Firmware: \tVersion not available.\n");
    }
    for (const VersionLine_t& line : k_displayVersionLines) {
        if (const auto ulCurrent = read.Uint64(line.eProperty))
            sBlock += VersionLineText(QString::fromLatin1(line.pchLabel), *ulCurrent,
                                      manifestVersion(line.pchComponent), nullptr);
    }
    // Has no manifest version to compare with, so the number is repeated in hex, padded to 16
    // digits: 258 is followed by "0x0000000000000102". The hardware revision below is not padded
    // and would read "0x102".
    if (const auto ulBootloader = read.Uint64(Prop_DisplayBootloaderVersion_Uint64))
        sBlock += QStringLiteral("Display Bootloader: \t%1 \"%2\"\n")
                      .arg(Number(*ulBootloader),
                           QString::asprintf("0x%016llx",
                                             static_cast<unsigned long long>(*ulBootloader)));
    if (const auto ulHardware = read.Uint64(Prop_DisplayHardwareVersion_Uint64))
        sBlock +=
            QStringLiteral("Display HW Revision: \t%1 \"%2\"\n")
                .arg(Number(*ulHardware),
                     QString::asprintf("0x%llx", static_cast<unsigned long long>(*ulHardware)));
    for (const VersionLine_t& line : k_audioVersionLines) {
        if (const auto ulCurrent = read.Uint64(line.eProperty))
            sBlock += VersionLineText(QString::fromLatin1(line.pchLabel), *ulCurrent,
                                      manifestVersion(line.pchComponent), nullptr);
    }

    switch (device.nClass) {
    case k_nClassHeadset: {
        // These four lines are always written; a universe id that can't be read appears as 0.
        sBlock +=
            QStringLiteral("VSync to Photons: \t%1\nDisplay Frequency:\t%2\nUser IPD (m):\t%3\n"
                           "Current Universe ID:\t%4\n")
                .arg(FloatText(read.Float(Prop_SecondsFromVsyncToPhotons_Float)),
                     FloatText(read.Float(Prop_DisplayFrequency_Float)),
                     FloatText(read.Float(Prop_UserIpdMeters_Float)),
                     Number(read.Uint64OrZero(Prop_CurrentUniverseId_Uint64)));
        // One property describes all the wireless dongles, so a headset can get several dongle
        // lines, one for each parsed description.
        if (const auto sDongles = read.String(Prop_AllWirelessDongleDescriptions_String)) {
            const uint64_t ulFirstGeneration = manifestVersion("Dongle");
            const uint64_t ulSecondGeneration = manifestVersion("DongleV2");
            for (const DongleDescription_t& dongle : ParseDongleDescriptions(*sDongles)) {
                // Each hardware version has its own manifest component. Any version other than 1
                // or 2 expects 0, which also rules out an update mark.
                const uint64_t ulExpected = dongle.unHardwareVersion == 1   ? ulFirstGeneration
                                            : dongle.unHardwareVersion == 2 ? ulSecondGeneration
                                                                            : 0;
                // A firmware version of 0 is not compared, because it is below any expected
                // version and would always be marked: 0 against 7 prints both numbers but no mark.
                const QString sMark = dongle.ulFirmwareVersion != 0
                                          ? UpdateMark(dongle.ulFirmwareVersion, ulExpected)
                                          : QString();
                sBlock += QStringLiteral("Dongle Version: \t%1 Version: %2 / %3 %4 %5\n")
                              .arg(dongle.sSerial, Number(dongle.ulFirmwareVersion),
                                   Number(ulExpected), dateOf(dongle.ulFirmwareVersion), sMark);
            }
        }
        break;
    }
    case k_nClassController:
    case k_nClassTracker:
        // Controllers and trackers share these lines. All are written even when a read fails, so
        // the set of labels stays the same for both classes.
        sBlock +=
            QStringLiteral("Attached Device ID: \t%1\nSupported Buttons:\t%2\nAxis 0 Type:\t%3\n"
                           "Axis 1 Type:\t%4\nAxis 2 Type:\t%5\nAxis 3 Type:\t%6\n"
                           "Axis 4 Type:\t%7\n")
                .arg(read.Text(Prop_AttachedDeviceId_String),
                     Number(read.Uint64OrZero(Prop_SupportedButtons_Uint64)),
                     QString::number(read.Int32(Prop_Axis0Type_Int32)),
                     QString::number(read.Int32(Prop_Axis1Type_Int32)),
                     QString::number(read.Int32(Prop_Axis2Type_Int32)),
                     QString::number(read.Int32(Prop_Axis3Type_Int32)),
                     QString::number(read.Int32(Prop_Axis4Type_Int32)));
        // The connected dongle is looked up in the full description text, both read from this
        // device. The line is written even if no dongle is named.
        sBlock += QStringLiteral("Connected Dongle:\t%1 Version: %2\n")
                      .arg(read.Text(Prop_ConnectedWirelessDongle_String),
                           GetDongleVersion(read.Text(Prop_ConnectedWirelessDongle_String),
                                            read.Text(Prop_AllWirelessDongleDescriptions_String)));
        break;
    case k_nClassBaseStation: {
        const QString sSerial = read.Text(Prop_SerialNumber_String);
        // Without a list of names no station counts as known. The list is matched against the
        // serial number, ignoring case.
        const bool bKnownStation = inputs.baseStationNames &&
                                   inputs.baseStationNames->contains(sSerial, Qt::CaseInsensitive);
        const uint64_t ulRadioExpected = manifestVersion("Radio");
        if (ulRadioExpected == 0) {
            sBlock += QStringLiteral("Radio Version: \tFeature not configured for this device.\n");
        } else if (bKnownStation) {
            const uint64_t ulRadio = read.Uint64OrZero(Prop_RadioVersion_Uint64);
            sBlock += ulRadio != 0 ? QStringLiteral("Radio Version: \t%1 / %2 %3\n")
                                         .arg(Number(ulRadio), Number(ulRadioExpected),
                                              UpdateMark(ulRadio, ulRadioExpected))
                                   : QStringLiteral("Radio Version: \t%1 / %2\n")
                                         .arg(QStringLiteral("???"), Number(ulRadioExpected));
        }
        const uint64_t ulBootExpected = manifestVersion("Bootloader");
        if (ulBootExpected != 0 && bKnownStation) {
            const uint64_t ulBoot = read.Uint64OrZero(Prop_BootloaderVersion_Uint64);
            sBlock += ulBoot != 0 ? QStringLiteral("Bootloader Version: \t%1 / %2 %3\n")
                                        .arg(Number(ulBoot), Number(ulBootExpected),
                                             UpdateMark(ulBoot, ulBootExpected))
                                  : QStringLiteral("Bootloader Version: \t%1 / %2\n")
                                        .arg(QStringLiteral("???"), Number(ulBootExpected));
        }
        const QString sMode = read.Text(Prop_ModeLabel_String);
        // A single letter such as "B" is labelled "Mode"; a digit, a longer text or an empty one
        // is labelled "Channel". The size test comes first, so the first character is never read
        // from an empty text.
        const bool bLetter = sMode.size() == 1 && sMode[0].isLetter();
        sBlock +=
            QStringLiteral("%1: \t%2\nFOV Left: \t%3\nFOV Right:\t%4\nFOV Top:\t%5\n"
                           "FOV Bottom:\t%6\nRange Minimum (m):\t%7\nRange Maximum (m):\t%8\n")
                .arg(bLetter ? QStringLiteral("Mode") : QStringLiteral("Channel"), sMode,
                     FloatText(read.Float(Prop_FieldOfViewLeftDegrees_Float)),
                     FloatText(read.Float(Prop_FieldOfViewRightDegrees_Float)),
                     FloatText(read.Float(Prop_FieldOfViewTopDegrees_Float)),
                     FloatText(read.Float(Prop_FieldOfViewBottomDegrees_Float)),
                     FloatText(read.Float(Prop_TrackingRangeMinimumMeters_Float)),
                     FloatText(read.Float(Prop_TrackingRangeMaximumMeters_Float)));
        break;
    }
    default:
        break;
    }

    // This is where text that drivers supply enters the report, which is why the announcement and
    // the wait come before any block is written.
    const QString sAdditional = read.Text(Prop_AdditionalSystemReportData_String);
    if (!sAdditional.isEmpty()) {
        const QString sTag = QStringLiteral("Device%1_Additional").arg(device.nIndex + 1);
        // The tag carries the device number, as in "Device1_Additional", so each device's text can
        // be told apart. The text is appended and not passed through arg, so percent signs in it
        // stay as they are.
        sBlock += u'<' + sTag + QStringLiteral(">\n") + sAdditional;
        // Puts the closing tag on a line of its own even if the text lacks a final line break.
        if (!sAdditional.endsWith(u'\n'))
            sBlock += u'\n';
        sBlock += QStringLiteral("</") + sTag + QStringLiteral(">\n");
    }
    // The empty line separates this block from the next one.
    sBlock += u'\n';
    return sBlock;
}
