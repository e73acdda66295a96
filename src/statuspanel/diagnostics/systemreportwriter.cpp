// The worker's report writer: the tagged report text of this installation and of the running
// system. Every section reads its data at the moment it is written.

#include "systemreportworker.h"

#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/system/usbidentification.h"
#include "tandril/chaperone.h"
#include "tandril/chaperonesetup.h"
#include "tandril/controlpanel.h"
#include "tandril/scenemixer.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/hostsystem/displayinfo.h"
#include "vrcommon/hostsystem/usbtopology.h"
#include "vrcommon/settings/settingsfiles.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/systeminfo.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <ctime>

namespace {

// The logs that every report carries, in this order, when they are there.
constexpr std::array<const char*, 16> k_fixedLogNames{"trackhub.txt",
                                                      "statuspanel.txt",
                                                      "appcore_statuspanel.txt",
                                                      "scenemixer.txt",
                                                      "appcore_scenemixer.txt",
                                                      "zentrahost.txt",
                                                      "appcore_zentrahost.txt",
                                                      "firmware_update.txt",
                                                      "trackhub.previous.txt",
                                                      "basestation_wireless.txt",
                                                      "menushell.txt",
                                                      "appcore_launchgate.txt",
                                                      "appcore_quarntours.txt",
                                                      "appcore_lumetra_room_setup.txt",
                                                      "appcore_lumetra_tutorial.txt",
                                                      "webshell_main.txt"};
constexpr const char* k_pchPropertiesFile = "properties.json";
// Client logs are carried only when written within this many seconds.
constexpr int64_t k_nRecentClientLogSeconds = 43200;
// A bit mask, not a count: flags of 6 (4 + 2) contain it, flags of 3 (2 + 1) do not.
constexpr uint32_t k_unAsyncReprojectionFlag = 4;
// Size in bytes of the stack buffer in DeviceString, terminating zero included.
constexpr uint32_t k_unPropertyStringSize = 4096;

QString YesNo(bool bYes) {
    return bYes ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The cast from an untyped pointer is unchecked, so the version string must belong to the
// interface named as template argument. No error code is asked for: a null result is the sign of
// failure, and callers test for it.
template <typename Interface>
Interface* FetchInterface(const char* pchVersion) {
    return static_cast<Interface*>(vr::VR_GetGenericInterface(pchVersion, nullptr));
}

/// A file's whole text with CR LF as LF; a byte-order mark picks its encoding, UTF-8 otherwise.
std::optional<QString> ReadTextFile(const QString& sPath) {
    // No value means the file could not be had, which differs from an empty file: the log section
    // writes a "not available" line for it, while the other callers write an empty body.
    const std::optional<std::string> content =
        ReadFileLimited(sPath.toStdString(), k_ulMaxDataFileBytes);
    if (!content)
        return std::nullopt;
    // The byte array borrows the memory of content without copying it, so content has to stay
    // alive and unchanged until the decoding below is done. The returned string owns its
    // characters.
    const QByteArray bytes = QByteArray::fromRawData(content->data(), std::ssize(*content));
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(bytes);
    // The decoder drops the mark itself.
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString sText = decoder.decode(bytes);
    // Just the pair CR LF is replaced; a CR that stands alone stays in the text.
    return sText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Wraps a body in an opening and a closing tag line, followed by a blank line. The body is joined
// on rather than passed through arg(), so percent signs in it, as in "%1", are left untouched. It
// goes in as it is: the closing tag starts a line of its own when the body is empty or ends with a
// line feed.
QString Section(const char* pchTag, const QString& sBody) {
    return QStringLiteral("<%1>\n").arg(QLatin1String(pchTag)) + sBody +
           QStringLiteral("</%1>\n\n").arg(QLatin1String(pchTag));
}

QString DeviceString(vr::IVRSystem& system, vr::TrackedDeviceIndex_t unDevice,
                     vr::ETrackedDeviceProperty eProperty) {
    // Zeroed beforehand because the call's result and error are not looked at: if nothing is
    // written, the buffer reads as an empty string.
    char buffer[k_unPropertyStringSize] = {};
    system.GetStringTrackedDeviceProperty(unDevice, eProperty, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer);
}

} // namespace

// An empty value still gives a line, with the label and the tab, as the monitor's DeviceKey does
// in the displays section.
void CQSystemReportWorker::AppendLabelValueLine(QString& sReport, const QString& sLabel,
                                                const QString& sValue) {
    sReport += sLabel;
    sReport += u'\t';
    sReport += sValue;
    sReport += u'\n';
}

// Builds the whole report in one string, section by section in a fixed order, and hands it over in
// a single signal at the end. A section whose source is absent is left out or written empty, and
// the run goes on. Each progress label is sent before the work it names, so the window can show
// what is under way.
void CQSystemReportWorker::DoAcquireData() {
    // Empties the record at once; this method writes report text and does not fill the record
    // again.
    ResetData();
    SystemReportInputs_t inputs;
    {
        // The lock covers just the copy. The slow work below then runs on one consistent snapshot,
        // and the GUI thread can set new inputs meanwhile without waiting for the report; those
        // count for the next run.
        const std::scoped_lock lock(m_inputsMutex);
        inputs = m_inputs;
    }
    emit SIG_UpdateProgressLabel(QString());
    // QT_TR_NOOP at the call sites marks the tokens for the translation tools, while tr() looks
    // the text up here at run time.
    const auto step = [this](const char* pchToken) { emit SIG_UpdateProgressLabel(tr(pchToken)); };

    std::string sRuntime, sConfig, sLog;
    std::vector<std::string> externalDrivers;
    const bool bPaths =
        PathRegistry_GetPaths(&sRuntime, &sConfig, &sLog, nullptr, nullptr, &externalDrivers);
    // An empty folder name stands for "paths unknown" from here on. The log, tracking database and
    // driver sections are skipped then, and the chaperone file's section is written with an empty
    // body.
    const QString sLogFolder = bPaths ? QString::fromStdString(sLog) : QString();
    const QString sConfigFolder = bPaths ? QString::fromStdString(sConfig) : QString();

    QString sReport = QStringLiteral("Lumetra System Report created %1\n\n")
                          .arg(QString::fromStdString(GetTimestampString(false)));

    step(QT_TR_NOOP("SystemReport_PrepareReport"));
    AppendReportSection(sReport, inputs);
    step(QT_TR_NOOP("SystemReport_DiscoverDisplays"));
    AppendDisplaysSection(sReport);
    step(QT_TR_NOOP("SystemReport_DiscoverDevices"));
    // Both pointers are fetched when the worker is made and may stay null for its life; without
    // either one the report has no devices section.
    if (m_pPaths && m_pProperties)
        AppendDevicesSection(sReport, inputs);
    step(QT_TR_NOOP("SystemReport_DiscoverUSB"));
    AppendUsbSection(sReport);
    step(QT_TR_NOOP("SystemReport_PrepareLogs"));
    if (!sLogFolder.isEmpty())
        AppendLogsSection(sReport, sLogFolder);
    step(QT_TR_NOOP("SystemReport_DiscoverConfiguration"));
    if (bPaths) {
        QString sConfiguration;
        AppendLabelValueLine(sConfiguration, QStringLiteral("Runtime Directory:"),
                             QString::fromStdString(sRuntime));
        AppendLabelValueLine(sConfiguration, QStringLiteral("Log Directory:"), sLogFolder);
        AppendLabelValueLine(sConfiguration, QStringLiteral("Config Directory:"), sConfigFolder);
        // Numbering starts at 0 and follows the registry's order: two external drivers give
        // "Driver0:" and "Driver1:".
        for (size_t unDriver = 0; unDriver < externalDrivers.size(); ++unDriver)
            AppendLabelValueLine(sConfiguration, QStringLiteral("Driver%1:").arg(unDriver),
                                 QString::fromStdString(externalDrivers[unDriver]));
        sReport += Section("Configuration", sConfiguration);
        sReport +=
            Section("ConfigFile",
                    QString::fromStdString(GetConfigFileContents(sConfig, GetSettingsFileName())));
    }
    step(QT_TR_NOOP("SystemReport_DiscoverChaperone"));
    // Called even without a config folder, since the play area and bounds come from the runtime
    // rather than from a file.
    AppendChaperoneSections(sReport, sConfigFolder);
    step(QT_TR_NOOP("SystemReport_DiscoverFarspireDB"));
    if (!sConfigFolder.isEmpty())
        AppendTrackingDatabaseSection(sReport, sConfigFolder);
    // The first call, with false, asks whether the section applies and writes nothing, so the
    // progress label appears just for reports that get it. The second call makes the same check
    // again before writing.
    if (!sLogFolder.isEmpty() && AppendDriverSection(sReport, sLogFolder, false)) {
        step(QT_TR_NOOP("SystemReport_DiscoverDriverSpecific"));
        AppendDriverSection(sReport, sLogFolder, true);
    }
    emit SIG_AcquiringDone(sReport);
}

void CQSystemReportWorker::AppendReportSection(QString& sReport,
                                               const SystemReportInputs_t& inputs) {
    QString sBody;
    std::string sVersion;
    int32_t nBuild = 0;
    const bool bVersion = GetRuntimeVersionWithBuild(sVersion, &nBuild);
    AppendLabelValueLine(sBody, QStringLiteral("Lumetra Version:"),
                         QString::fromStdString(sVersion));
    // A build number of 0 counts as unknown, so no date line is written for it.
    if (bVersion && nBuild != 0)
        AppendLabelValueLine(sBody, QStringLiteral("Lumetra Date:"),
                             QString::fromStdString(FormatDate(nBuild)));
    AppendLabelValueLine(sBody, QStringLiteral("Quarn:"), inputs.sQuarnUniverse);
    AppendLabelValueLine(sBody, QStringLiteral("Quarn Branch:"), inputs.sQuarnBranch);
    AppendLabelValueLine(sBody, QStringLiteral("Quarn AppID:"),
                         QString::number(inputs.unQuarnAppId));
    AppendLabelValueLine(sBody, QStringLiteral("Tracking:"), inputs.sTracking);
    OSVersionInfo_t os;
    GetOSVersionInfo(os);
    AppendLabelValueLine(sBody, QStringLiteral("OS:"), QString::fromStdString(os.sName));
    // The third part is a constant 0, so the build number lands in fourth place: 10, 0 and build
    // 19045 give "10.0.0.19045".
    AppendLabelValueLine(
        sBody, QStringLiteral("OS Version:"),
        QStringLiteral("%1.%2.%3.%4").arg(os.unMajor).arg(os.unMinor).arg(0).arg(os.unBuild));
    AppendLabelValueLine(sBody, QStringLiteral("Direct Mode Vendor:"),
                         inputs.nDirectModeVendor == 1   ? QStringLiteral("NVIDIA")
                         : inputs.nDirectModeVendor == 2 ? QStringLiteral("AMD")
                                                         : QStringLiteral("Unknown"));
    AppendLabelValueLine(sBody, QStringLiteral("Direct Mode Version:"), inputs.sDirectModeVersion);
    AppendLabelValueLine(sBody, QStringLiteral("Admin:"), YesNo(inputs.bAdmin));
    auto* pSceneMixer = FetchInterface<vr::ISceneMixer>(vr::ISceneMixer_Version);
    // The settings interface is tested for presence and not used further. If it, the compositor or
    // the mixer is missing, the line is left out altogether, which keeps "not known" apart from
    // "Disabled".
    if (FetchInterface<vr::IVRSettings>(vr::IVRSettings_Version) && inputs.bHasCompositor &&
        pSceneMixer) {
        vr::FrameTiming_t timing{};
        // The size goes in before the call, as the record's own statement of how large it is.
        timing.unSize = sizeof(timing);
        // The flags are looked at after a successful copy; a failed one reads as "Disabled".
        const bool bAsync = pSceneMixer->CopyFrameTimingRecord(&timing, 0) &&
                            (timing.unReprojectionFlags & k_unAsyncReprojectionFlag) != 0;
        AppendLabelValueLine(sBody, QStringLiteral("AsyncReprojection:"),
                             bAsync ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    }
    // No line at all when there is nothing to tell, unlike the input lines above, which are
    // written even when empty.
    if (!inputs.sPerformanceDrops.isEmpty())
        AppendLabelValueLine(sBody, QStringLiteral("Performance drops:"), inputs.sPerformanceDrops);
    if (auto* pSystem = FetchInterface<vr::IVRSystem>(vr::IVRSystem_Version))
        AppendLabelValueLine(sBody, QStringLiteral("Display Mode:"),
                             pSystem->IsDisplayOnDesktop() ? QStringLiteral("Extended Display")
                                                           : QStringLiteral("Direct Mode"));
    sReport += Section("Report", sBody);
}

void CQSystemReportWorker::AppendDisplaysSection(QString& sReport) {
    // Made now rather than shared: a report shows the desktop as it is.
    const CDisplayInfo displays;
    QString sBody;
    for (int32_t nDisplay = 0; nDisplay < displays.GetDisplayCount(); ++nDisplay) {
        // The index runs below GetDisplayCount(), and the result is dereferenced without a null
        // test, so the loop must keep to that range.
        const DisplayRecord_t& display = *displays.GetDisplay(nDisplay);
        const QString sName = QString::fromStdString(display.sName);
        const QString sAdapter = QString::fromStdString(display.sAdapterDescription);
        AppendLabelValueLine(sBody, QStringLiteral("DeviceName:"), sName);
        // A headset in direct mode is no display of the desktop.
        AppendLabelValueLine(sBody, QStringLiteral("DeviceDirectMode:"), YesNo(false));
        AppendLabelValueLine(sBody, QStringLiteral("DevicePrimary:"), YesNo(display.bPrimary));
        AppendLabelValueLine(sBody, QStringLiteral("DeviceRect:"),
                             QString::fromUtf8(FormatRect(
                                 {display.nLeft, display.nTop, display.nRight, display.nBottom})));
        AppendLabelValueLine(sBody, QStringLiteral("DeviceString:"), sAdapter);
        // The display's name serves as its ID too, here and for its monitor below.
        AppendLabelValueLine(sBody, QStringLiteral("DeviceID:"), sName);
        // What goes under this label is the version of the display driver.
        AppendLabelValueLine(sBody, QStringLiteral("DeviceKey:"),
                             QString::fromStdString(display.sDriverVersion));
        // Each output of the desktop is one monitor.
        AppendLabelValueLine(sBody, QStringLiteral("DeviceMonitorCount:"), QStringLiteral("1"));
        AppendLabelValueLine(sBody, QStringLiteral("Monitor %1 DeviceName:").arg(0), sName);
        AppendLabelValueLine(sBody, QStringLiteral("Monitor %1 DeviceString:").arg(0), sAdapter);
        AppendLabelValueLine(sBody, QStringLiteral("Monitor %1 DeviceID:").arg(0), sName);
        AppendLabelValueLine(sBody, QStringLiteral("Monitor %1 DeviceKey:").arg(0), QString());
        // The blank line closes this display's block and sets it apart from the next.
        sBody += u'\n';
    }
    sReport += Section("Displays", sBody);
}

void CQSystemReportWorker::WriteUsbNodeLine(const UsbNode_t& node, int nDepth, QString& sSection) {
    // Both tests are needed: the root's children are also written at depth 0, and they must not be
    // dropped.
    if (node.eType == EUsbNodeType::Root && nDepth == 0)
        return;
    const bool bController = node.eType == EUsbNodeType::HostController;
    // Puts a blank line between controllers but none before the first. This works because the
    // caller collects the tree in a string of its own; with the whole report passed in, the string
    // would never be empty.
    if (bController && !sSection.isEmpty())
        sSection += u'\n';
    // Four spaces a level: a device at depth 2 starts after eight.
    const QString sIndent(4 * nDepth, u' ');
    sSection += sIndent;
    // A nameless node gets this one line whatever its type, without controller mark, IDs or
    // manufacturer. Its children are still visited by WriteUsbSubtree.
    if (node.sName.empty()) {
        sSection += QStringLiteral("[Unknown]\n");
        return;
    }
    if (bController)
        sSection += QStringLiteral("[HostController] ");
    sSection += QString::fromStdString(node.sName);
    switch (node.eType) {
    case EUsbNodeType::Device:
        // Manufacturer first, then serial, each with its own comma when present: "Name, Maker,
        // 123", or "Name, 123" without a manufacturer.
        for (const std::string* pText : {&node.sManufacturer, &node.sSerial}) {
            if (!pText->empty())
                sSection += QStringLiteral(", ") + QString::fromStdString(*pText);
        }
        break;
    case EUsbNodeType::Hub:
        // The IDs are shown if at least one is set, padded to four hexadecimal digits: 0x1A2B and
        // 0x3C give "(VID:1A2B PID:003C)".
        if (node.unVendorId != 0 || node.unProductId != 0)
            sSection +=
                QString::asprintf(" (VID:%04X PID:%04X)", node.unVendorId, node.unProductId);
        break;
    case EUsbNodeType::HostController:
        // The driver that serves the controller, on a line of its own.
        if (!node.sManufacturer.empty())
            sSection += u'\n' + sIndent + QStringLiteral("Manufacturer: ") +
                        QString::fromStdString(node.sManufacturer);
        break;
    default:
        break;
    }
    sSection += u'\n';
}

// Writes parents before children, so the indentation alone shows which node hangs below which.
void CQSystemReportWorker::WriteUsbSubtree(const UsbNode_t& node, int nDepth, QString& sSection) {
    WriteUsbNodeLine(node, nDepth, sSection);
    for (const UsbNode_t& child : node.children)
        WriteUsbSubtree(child, nDepth + 1, sSection);
}

namespace {

/// Whether a part of the headset system is plugged in below the node.
bool HasRecognisedDevice(const UsbNode_t& node) {
    // Checks the node itself first, then its subtree at any depth, and stops at the first match.
    return ClassifyUsbNode(&node) != UsbDeviceKind_None ||
           std::ranges::any_of(node.children, HasRecognisedDevice);
}

/// The statistics tell which host controller, and which driver of it, serves the headset. They
/// belong to the GUI thread, which takes the facts in its own turn.
void TellStatisticsOfHeadsetController(const UsbNode_t& root) {
    // Looks at the root's direct children alone. If headset parts hang on two controllers, two
    // calls are queued, in tree order.
    for (const UsbNode_t& controller : root.children) {
        if (controller.eType != EUsbNodeType::HostController || !HasRecognisedDevice(controller))
            continue;
        CQVRController* pController = CQVRController::Instance();
        // With the controller object as context, the queued call runs on that object's thread. The
        // lambda holds its own copies of the name and driver facts, because the tree is a local of
        // AppendUsbSection and may be gone by then. The driver lookup itself still happens here,
        // on the worker's thread.
        QMetaObject::invokeMethod(
            pController,
            [pController, sName = controller.sName,
             driver = UsbTopology_GetControllerDriver(controller)] {
                pController->GetStatsTracker().SetUsbHostControllerInfo(
                    sName, driver.sDriver, driver.sProvider, {}, driver.sVersion);
            },
            Qt::QueuedConnection);
    }
}

} // namespace

void CQSystemReportWorker::AppendUsbSection(QString& sReport) {
    const double flStart = GetSecondsSinceStart();
    const UsbNode_t root = UsbTopology_Enumerate();
    const double flEnumerated = GetSecondsSinceStart();
    LogInfo("[System Report] Discover USB Topology: Took %.2f seconds\n", flEnumerated - flStart);
    QString sBody;
    WriteUsbNodeLine(root, 0, sBody);
    // The children start at depth 0 again, since the root has no line; host controllers therefore
    // stand at the left margin.
    for (const UsbNode_t& child : root.children)
        WriteUsbSubtree(child, 0, sBody);
    LogInfo("[System Report] Iterate USB Topology: Took %.2f seconds\n",
            GetSecondsSinceStart() - flEnumerated);
    TellStatisticsOfHeadsetController(root);
    // The extra line feed leaves a blank line before the closing tag, even when no node was
    // written.
    sReport += Section("USB", sBody + u'\n');
}

// First gathers candidate names from four sources, then writes each distinct name once, in order
// of first mention. The sources may overlap freely, as the set of written names sorts that out.
void CQSystemReportWorker::AppendLogsSection(QString& sReport, const QString& sLogFolder) {
    QStringList names;
    for (const char* pchName : k_fixedLogNames)
        names.push_back(QString::fromLatin1(pchName));
    const std::string sLog = sLogFolder.toStdString();
    if (auto* pControlPanel = FetchInterface<vr::IVRControlPanel>(vr::IVRControlPanel_Version)) {
        // Has to come before the files are read below, so that the report carries the properties
        // as they are now. Without the control panel the name is not listed, and a file left by an
        // earlier run is not picked up.
        pControlPanel->WritePropertyDataToFile(JoinPath(sLog, k_pchPropertiesFile).c_str());
        names.push_back(QString::fromLatin1(k_pchPropertiesFile));
    }
    Json::Value overlays;
    const std::string sOverlays =
        JoinPath3(PathRegistry_GetRuntimePath(), "resources", "webhelperoverlays.json");
    if (Json_ReadFile(sOverlays, overlays) == JsonResult_Ok && overlays.isObject()) {
        for (const std::string& sMember : overlays.getMemberNames()) {
            const Json::Value& overlay = overlays[sMember];
            // The order of the tests matters: membership is asked of an object, and the text is
            // taken after it is known to be a string. An entry that fails is skipped and the rest
            // still count.
            if (!overlay.isObject() || !overlay.isMember("name") || !overlay["name"].isString() ||
                overlay["name"].asString().empty())
                continue;
            const QString sName = QString::fromStdString(overlay["name"].asString());
            // Two logs per overlay: the name "main" gives webshell_main.txt, already in the fixed
            // list and so written once, and appcore_webshell_main.txt.
            names.push_back(QStringLiteral("webshell_") + sName + QStringLiteral(".txt"));
            names.push_back(QStringLiteral("appcore_webshell_") + sName + QStringLiteral(".txt"));
        }
    }
    // The limit is 12 hours. With the clock at 1000000 the bound is 956800; a file written at
    // exactly that second is left out, one second later is in. Names from the lists above are not
    // held to an age.
    const int64_t nOldest = static_cast<int64_t>(std::time(nullptr)) - k_nRecentClientLogSeconds;
    for (const char* pchPattern : {"appcore_*.txt", "xrclient_*.txt"}) {
        for (CDirIterator entry(sLog, pchPattern); entry.Next();) {
            if (!entry.IsDirectory() && entry.GetLastWriteTime() > nOldest)
                names.push_back(QString::fromStdString(entry.GetName()));
        }
    }

    const QString sFolder = QDir(sLogFolder).absolutePath();
    QSet<QString> written;
    // Logs are most of a report: they go straight into it.
    QString& sBody = sReport;
    sBody += QStringLiteral("<Logs>\n");
    for (const QString& sName : names) {
        if (written.contains(sName))
            continue;
        // Marked before the read, so a missing file is reported once as well.
        written.insert(sName);
        const QString sPath = sFolder + u'/' + sName;
        if (const std::optional<QString> text = ReadTextFile(sPath)) {
            sBody += QStringLiteral("=== ") + sName + QStringLiteral(" - ") + sFolder +
                     QStringLiteral("\n\n");
            sBody += *text;
            sBody += QStringLiteral("--- ") + sName + QStringLiteral(" - ") + sFolder +
                     QStringLiteral("\n\n");
        } else {
            sBody += sPath + QStringLiteral(" is not available.\n\n");
        }
    }
    sBody += QStringLiteral("</Logs>\n\n");
}

void CQSystemReportWorker::AppendChaperoneSections(QString& sReport, const QString& sConfigFolder) {
    auto* pChaperone = FetchInterface<vr::IVRChaperone>(vr::IVRChaperone_Version);
    auto* pSetup = FetchInterface<vr::IVRChaperoneSetup>(vr::IVRChaperoneSetup_Version);
    // Both interfaces are required; without either, neither of the two chaperone sections is
    // written.
    if (!pChaperone || !pSetup)
        return;
    QString sBody;
    float flWidth = 0, flDepth = 0;
    // The condition is evaluated before the chosen branch, so the numbers formatted are those the
    // call has just filled in. Six significant digits, no trailing zeros: 2.5 by 3.0 gives
    // "[2.5,3]".
    AppendLabelValueLine(sBody, QStringLiteral("Play Area Size:"),
                         pChaperone->GetPlayAreaSize(&flWidth, &flDepth)
                             ? QStringLiteral("[%1,%2]").arg(QString::number(flWidth, 'g', 6),
                                                             QString::number(flDepth, 'g', 6))
                             : QStringLiteral("None found"));
    uint32_t unQuads = 0;
    // A null buffer asks for the number of quads alone. The count starts at 0, which reads as
    // "None found" if the call leaves it untouched.
    pSetup->GetLiveCollisionBoundsInfo(nullptr, &unQuads);
    AppendLabelValueLine(sBody, QStringLiteral("Collision Bounds:"),
                         unQuads == 0   ? QStringLiteral("None found")
                         : unQuads == 1 ? QStringLiteral("Old Style single quad")
                                        : QStringLiteral("New Style with %1 quads").arg(unQuads));
    sReport += Section("Chaperone", sBody);
    QString sFile;
    if (!sConfigFolder.isEmpty()) {
        if (const std::optional<QString> text =
                ReadTextFile(sConfigFolder + QStringLiteral("/chaperone_info.vrchap")))
            sFile = *text + u'\n';
    }
    sReport += Section("ChaperoneFile", sFile);
}

void CQSystemReportWorker::AppendTrackingDatabaseSection(QString& sReport,
                                                         const QString& sConfigFolder) {
    // A file that cannot be read gives an empty section rather than none.
    sReport += Section("FarspireDB",
                       ReadTextFile(sConfigFolder + QStringLiteral("/farspire/farspiredb.json"))
                           .value_or(QString()));
}

bool CQSystemReportWorker::AppendDriverSection(QString& sReport, const QString& sLogFolder,
                                               bool bWrite) {
    auto* pSystem = FetchInterface<vr::IVRSystem>(vr::IVRSystem_Version);
    if (!pSystem)
        return false;
    const QString sTrackingSystem = DriverTrackingSystemName();
    // The section depends on what device 0 reports at this moment; the comparison is exact, case
    // included.
    if (DeviceString(*pSystem, vr::k_unTrackedDeviceIndex_Hmd,
                     vr::Prop_ActualTrackingSystemName_String) != sTrackingSystem)
        return false;
    // The asking call ends here, with the report unchanged.
    if (!bWrite)
        return true;
    const QString sTag = DriverSpecificTag();
    sReport += u'<' + sTag + QStringLiteral(">\n");
    // The file is named after the tracking system and read from the log folder. If it cannot be
    // read, the two tags are written with nothing between them, and the result is still true.
    sReport += ReadTextFile(sLogFolder + u'/' + sTrackingSystem + QStringLiteral("_debug.json"))
                   .value_or(QString());
    sReport += QStringLiteral("</") + sTag + QStringLiteral(">\n\n");
    return true;
}
