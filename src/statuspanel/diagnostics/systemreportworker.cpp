#include "systemreportworker.h"

#include "tandril/paths.h"
#include "tandril/properties.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <functional>

namespace {

using Options = QRegularExpression::PatternOptions;
constexpr Options k_lineOptions = QRegularExpression::MultilineOption;

QRegularExpression Pattern(const QString& sPattern, Options options = k_lineOptions) {
    QRegularExpression pattern(sPattern, options);
    // Compiled now, once, rather than at its first match.
    pattern.optimize();
    return pattern;
}

/// The named group of the first match, or an empty text.
QString FirstCapture(const QRegularExpression& pattern, const QString& sText,
                     QStringView sGroup = u"VALUE") {
    const QRegularExpressionMatch match = pattern.match(sText);
    return match.hasMatch() ? match.captured(sGroup) : QString();
}

/// A pattern whose VALUE group fills one text field of a record.
template <typename Record>
struct ValueField_t {
    QRegularExpression pattern;
    QString Record::*pField;
};

template <typename Record>
using ValueTable_t = std::vector<ValueField_t<Record>>;

template <typename Record>
ValueTable_t<Record>
MakeTable(std::initializer_list<std::pair<const char*, QString Record::*>> rows) {
    ValueTable_t<Record> table;
    for (const auto& [pchPattern, pField] : rows)
        table.push_back({Pattern(QString::fromUtf8(pchPattern)), pField});
    return table;
}

template <typename Record>
void FillValues(const ValueTable_t<Record>& table, const QString& sText, Record& record) {
    for (const ValueField_t<Record>& row : table)
        record.*row.pField = FirstCapture(row.pattern, sText);
}

using Data = SystemReportData_t;

const ValueTable_t<Data>& ReportValues() {
    static const ValueTable_t<Data> s_table = MakeTable<Data>({
        {"Lumetra Version:\t(?<VALUE>.*)", &Data::sRuntimeVersion},
        {"Quarn:\t(?<VALUE>.*)", &Data::sStoreClientVersion},
        {"Quarn Branch:\t(?<VALUE>.*)", &Data::sStoreClientBranch},
        {"Quarn AppID:\t(?<VALUE>.*)", &Data::sStoreAppId},
        {"Tracking:\t(?<VALUE>.*)", &Data::sTracking},
        {"OS:\t(?<VALUE>.*)", &Data::sOperatingSystemName},
        {"OS Version:\t(?<VALUE>.*)", &Data::sOperatingSystemVersion},
        {"Admin:\t(?<VALUE>.*)", &Data::sAdministrator},
        {"Performance drops:\t(?<VALUE>.*)", &Data::sPerformanceDrops},
        {"AsyncReprojection:\t(?<VALUE>.*)", &Data::sAsyncReprojection},
    });
    return s_table;
}

const ValueTable_t<SystemReportDisplay_t>& DisplayValues() {
    using Display = SystemReportDisplay_t;
    static const ValueTable_t<Display> s_table = MakeTable<Display>({
        {"DeviceName:\t(?<VALUE>.*)", &Display::sDeviceName},
        {"DeviceDirectMode:\t(?<VALUE>.*)", &Display::sDirectMode},
        {"DevicePrimary:\t(?<VALUE>.*)", &Display::sPrimary},
        {"DeviceRect:\t(?<VALUE>.*)", &Display::sRect},
        {"DeviceString:\t(?<VALUE>.*)", &Display::sDeviceString},
        {"DeviceID:\t(?<VALUE>.*)", &Display::sDeviceId},
        {"DeviceKey:\t(?<VALUE>.*)", &Display::sDeviceKey},
        {"DeviceMonitorCount:\t(?<VALUE>.*)", &Display::sMonitorCount},
    });
    return s_table;
}

const ValueTable_t<Data>& ConfigurationValues() {
    static const ValueTable_t<Data> s_table = MakeTable<Data>({
        {"Runtime Directory:\t(?<VALUE>.*)", &Data::sRuntimeDirectory},
        {"Log Directory:\t(?<VALUE>.*)", &Data::sLogDirectory},
        {"Config Directory:\t(?<VALUE>.*)", &Data::sConfigDirectory},
    });
    return s_table;
}

const ValueTable_t<Data>& ChaperoneValues() {
    static const ValueTable_t<Data> s_table = MakeTable<Data>({
        {"Play Area Size:\t(?<VALUE>.*)", &Data::sPlayAreaSize},
        {"Collision Bounds:\t(?<VALUE>.*)", &Data::sCollisionBounds},
    });
    return s_table;
}

/// A section of the legacy layout: its block, and the values read from that block only.
struct LegacyBlock_t {
    QRegularExpression block;
    ValueTable_t<Data> values;
};

// The blocks reach from a heading to a last line with a lazy "any character" run. As "(.|\n)*?"
// that run takes one backtracking frame per character and fails silently past the matcher's stack
// on reports of megabytes; "[\s\S]*?" matches the same characters without frames.
LegacyBlock_t MakeLegacyBlock(const char* pchBlock,
                              std::initializer_list<std::pair<const char*, QString Data::*>> rows) {
    return {Pattern(QString::fromUtf8(pchBlock)), MakeTable<Data>(rows)};
}

bool FillLegacyBlock(const LegacyBlock_t& block, const QString& sText, Data& data) {
    const QRegularExpressionMatch match = block.block.match(sText);
    if (!match.hasMatch())
        return false;
    FillValues(block.values, match.captured(0), data);
    return true;
}

const LegacyBlock_t& LegacyOperatingSystem() {
    static const LegacyBlock_t s_block =
        MakeLegacyBlock(R"re(Operating System[\s\S]*?Power:.*)re",
                        {{"OS:\t(?<VALUE>.*)", &Data::sOperatingSystemName},
                         {"Version:\t(?<VALUE>.*)", &Data::sOperatingSystemVersion},
                         {"Graphics:\t(?<VALUE>.*)", &Data::sGraphics},
                         {"Admin:\t(?<VALUE>.*)", &Data::sAdministrator}});
    return s_block;
}

const LegacyBlock_t& LegacyProduct() {
    static const LegacyBlock_t s_block =
        MakeLegacyBlock(R"re(Lumetra[\s\S]*?Render Target Size:.*)re",
                        {{"Quarn:\t(?<VALUE>.*)", &Data::sStoreClientVersion},
                         {"Branch:\t(?<VALUE>.*)", &Data::sStoreClientBranch},
                         {"Driver:\t(?<VALUE>.*)", &Data::sTracking},
                         {"Display:\t(?<VALUE>.*)", &Data::sLegacyDisplay},
                         {"Compositor:\t(?<VALUE>.*)", &Data::sLegacyCompositor},
                         {"Geometry:\t(?<VALUE>.*)", &Data::sLegacyGeometry},
                         {"Render Target Size:\t(?<VALUE>.*)", &Data::sLegacyRenderTargetSize}});
    return s_block;
}

const LegacyBlock_t& LegacyChaperone() {
    static const LegacyBlock_t s_block =
        MakeLegacyBlock(R"re(Chaperone[\s\S]*?Collision Bounds:.*)re",
                        {{"Play Area Size:\t(?<VALUE>.*)", &Data::sPlayAreaSize},
                         {"Collision Bounds:\t(?<VALUE>.*)", &Data::sCollisionBounds}});
    return s_block;
}

const LegacyBlock_t& LegacyPathRegistry() {
    static const LegacyBlock_t s_block =
        MakeLegacyBlock(R"re(Path Registry[\s\S]*?Config Directory:.*)re",
                        {{"Runtime Version:\t(?<VALUE>.*)", &Data::sRuntimeVersion},
                         {"Runtime Directory:\t(?<VALUE>.*)", &Data::sRuntimeDirectory},
                         {"Log Directory:\t(?<VALUE>.*)", &Data::sLogDirectory},
                         {"Config Directory:\t(?<VALUE>.*)", &Data::sConfigDirectory}});
    return s_block;
}

const LegacyBlock_t& LegacyEnvironment() {
    static const LegacyBlock_t s_block = MakeLegacyBlock(
        R"re(Environment[\s\S]*?VR_OVERRIDE.*)re",
        {{"ForceDXGICreateFactory\t(?<VALUE>.*)", &Data::sLegacyForceDxgiCreateFactory},
         {"QuarnEnableNativeController\t(?<VALUE>.*)", &Data::sLegacyStoreEnableNativeController},
         {"VR_CONFIG_PATH\t(?<VALUE>.*)", &Data::sLegacyConfigPath},
         {"VR_LOG_PATH\t(?<VALUE>.*)", &Data::sLegacyLogPath},
         {"VR_OVERRIDE\t(?<VALUE>.*)", &Data::sLegacyOverride}});
    return s_block;
}

const LegacyBlock_t& LegacyPerformance() {
    static const LegacyBlock_t s_block = MakeLegacyBlock(
        R"re(Performance[\s\S]*?Total.*)re",
        {{R"re((?<VALUE>(\d)*) single frame)re", &Data::sLegacySingleFrameDrops},
         {R"re((?<VALUE>(\d)*) 2 frame)re", &Data::sLegacyTwoFrameDrops},
         {R"re((?<VALUE>(\d)*) 3 frame)re", &Data::sLegacyThreeFrameDrops},
         {R"re((?<VALUE>(\d)*) 4 or more)re", &Data::sLegacyFourOrMoreFrameDrops},
         {R"re((?<VALUE>(\d)*) in (?<VALUE2>(\d)*) frames)re", &Data::sLegacyDroppedFrames},
         {R"re((?<VALUE2>(\d)*) in (?<VALUE>(\d)*) frames)re", &Data::sLegacyTotalFrames}});
    return s_block;
}

/// The run of lines after the first heading that has at least nMinimumLines of them: non-empty
/// lines, each ended by one or two line feeds, up to a third line feed or a line without an end.
/// This is what "(.+\n{1,2}){n,}" after the heading matches; as a pattern, its repeated group
/// takes a frame per line and fails silently on a long configuration.
QString LineRunAfter(const QString& sText, QStringView sHeading, int nMinimumLines,
                     const std::function<bool(QStringView)>& startsRun = {}) {
    for (qsizetype nHeading = sText.indexOf(sHeading); nHeading >= 0;
         nHeading = sText.indexOf(sHeading, nHeading + 1)) {
        const qsizetype nStart = nHeading + sHeading.size();
        if (startsRun && !startsRun(QStringView(sText).mid(nStart)))
            continue;
        qsizetype nEnd = nStart;
        int nLines = 0;
        for (;;) {
            const qsizetype nLineEnd = sText.indexOf(u'\n', nEnd);
            if (nLineEnd <= nEnd)
                break;
            nEnd = nLineEnd + 1;
            if (nEnd < sText.size() && sText[nEnd] == u'\n')
                ++nEnd;
            ++nLines;
            if (nEnd >= sText.size() || sText[nEnd] == u'\n')
                break;
        }
        if (nLines >= nMinimumLines)
            return sText.mid(nStart, nEnd - nStart);
    }
    return {};
}

/// A run of lines read whole, and where it goes.
struct LegacyText_t {
    QStringView sHeading;
    QString Data::*pField;
};

constexpr LegacyText_t k_legacyPlayAreaFile{u"Chaperone Data\n\n\n", &Data::sPlayAreaFile};
constexpr LegacyText_t k_legacyConfigFile{u"Config Files\n\n", &Data::sConfigFile};
constexpr LegacyText_t k_legacyUsb{u"USB\n\nUSB Connections:\n\n", &Data::sUsb};

void ReadLegacyText(const LegacyText_t& text, const QString& sReport, Data& data) {
    data.*text.pField = LineRunAfter(sReport, text.sHeading, 2);
}

struct DeviceType_t {
    const char16_t* pchWord;
    ESystemReportDeviceType eType;
};

constexpr std::array<DeviceType_t, 4> k_deviceTypes{{
    {u"Headset", SystemReportDevice_Headset},
    {u"Base", SystemReportDevice_BaseStation},
    {u"Controller", SystemReportDevice_Controller},
    {u"Tracker", SystemReportDevice_Tracker},
}};

constexpr std::array<const char*, 41> k_deviceKeys{
    "Controller Type:",
    "Firmware:",
    "Hardware Revision:",
    "Hardware Id:",
    "Composite Version:",
    "Firmware Version:",
    "FPGA Version:",
    "Sentrel Firmware:",
    "Sentrel FPGA:",
    "Firmware Update:",
    "VRC Version:",
    "Radio Version:",
    "Bootloader Version:",
    "Peripheral MCU Version:",
    "Dongle Version:",
    "Camera Firmware:",
    "Display Firmware:",
    "Display FPGA:",
    "Display Bootloader:",
    "Display HW Revision:",
    "Audio Firmware:",
    "Audio Bridge Firmware:",
    "Image Bridge Firmware:",
    "VSync to Photons:",
    "Display Frequency:",
    "User IPD (m):",
    "Current Universe ID:",
    "Previous Universe ID:",
    "Attached Device ID:",
    "Supported Buttons:",
    "Connected Dongle:",
    "Mode:",
    "Channel:",
    "FOV Left:",
    "FOV Right:",
    "FOV Top:",
    "FOV Bottom:",
    "Range Minimum (m):",
    "Range Maximum (m):",
    "Device Path:",
    "Best Alias:",
};

/// The pattern of one device key, in the tagged layout anchored at a line start.
QRegularExpression DeviceKeyPattern(QString sKey, bool bAnchored) {
    sKey.replace(u'(', QStringLiteral("\\(")).replace(u')', QStringLiteral("\\)"));
    return Pattern(QString(bAnchored ? QStringLiteral("^%1( \t|\t)(?<VALUE>.*)")
                                     : QStringLiteral("%1( \t|\t)(?<VALUE>.*)"))
                       .arg(sKey));
}

/// The device keys' patterns, in the keys' order, for both layouts.
const std::vector<QRegularExpression>& DeviceKeyPatterns(bool bLegacy) {
    const auto make = [](bool bAnchored) {
        std::vector<QRegularExpression> patterns;
        for (const char* pchKey : k_deviceKeys)
            patterns.push_back(DeviceKeyPattern(QString::fromUtf8(pchKey), bAnchored));
        return patterns;
    };
    static const std::vector<QRegularExpression> s_tagged = make(true);
    static const std::vector<QRegularExpression> s_legacy = make(false);
    return bLegacy ? s_legacy : s_tagged;
}

const QString k_sCurrentUniverseKey = QStringLiteral("Current Universe ID:");
const QString k_sUserIpdKey = QStringLiteral("User IPD (m):");

// The built-in driver whose own debug file a report carries: the name its section is tagged
// with, and the tracking system that its devices run under. Kept scrambled so that they do not
// show in the program's strings.
constexpr uint8_t k_unNameKey = 0x5a;
constexpr std::array<uint8_t, 6> k_scrambledDriverTagName{0x12, 0x3b, 0x36, 0x3e, 0x3f, 0x34};
constexpr std::array<uint8_t, 6> k_scrambledTrackingSystem{0x32, 0x3b, 0x36, 0x3e, 0x3f, 0x34};

template <size_t N>
QString Unscrambled(const std::array<uint8_t, N>& scrambled) {
    QString sName;
    for (uint8_t unByte : scrambled)
        sName.push_back(QChar(unByte ^ k_unNameKey));
    return sName;
}

} // namespace

std::vector<DongleDescription_t> ParseDongleDescriptions(const QString& sDescriptions) {
    std::vector<DongleDescription_t> descriptions;
    for (const QString& sPart : sDescriptions.split(u';')) {
        const QStringList fields = sPart.split(u',');
        if (fields.size() < 4) {
            LogInfo("[ System Report] Can't parse dongle version information from: %s\n",
                    qUtf8Printable(sPart));
            continue;
        }
        DongleDescription_t description;
        description.sSerial = fields[0];
        bool bNumber = false;
        description.ulFirmwareVersion = fields[1].toULongLong(&bNumber);
        if (!bNumber)
            LogInfo("[ System Report] Invalid dongle version for dongle %s: %s\n",
                    qUtf8Printable(fields[0]), qUtf8Printable(fields[1]));
        description.unHardwareVersion = fields[2].toUInt(&bNumber);
        if (!bNumber)
            LogInfo("[ System Report] Invalid dongle hardware version for dongle %s: %s\n",
                    qUtf8Printable(fields[0]), qUtf8Printable(fields[2]));
        description.bFlag = (fields[3].toULongLong() & 2) != 0;
        descriptions.push_back(description);
    }
    return descriptions;
}

QByteArray FormatRect(const ReportRect_t& rect) {
    const int64_t lWidth = int64_t{rect.nRight} - rect.nLeft;
    const int64_t lHeight = int64_t{rect.nBottom} - rect.nTop;
    return QStringLiteral("%1x%2 @ (%3, %4)")
        .arg(lWidth)
        .arg(lHeight)
        .arg(rect.nLeft)
        .arg(rect.nTop)
        .toUtf8();
}

CQSystemReportWorker::CQSystemReportWorker(QObject* pParent)
    : QObject(pParent), m_pData(std::make_unique<SystemReportData_t>()),
      m_pPaths(
          static_cast<vr::IVRPaths*>(vr::VR_GetGenericInterface(vr::IVRPaths_Version, nullptr))),
      m_pProperties(static_cast<vr::IVRProperties*>(
          vr::VR_GetGenericInterface(vr::IVRProperties_Version, nullptr))) {
    InitDeviceKeys();
}

void CQSystemReportWorker::SetInputs(SystemReportInputs_t inputs) {
    const std::scoped_lock lock(m_inputsMutex);
    m_inputs = std::move(inputs);
}

CQSystemReportWorker::~CQSystemReportWorker() = default;

void CQSystemReportWorker::ResetData() {
    m_pData = std::make_unique<SystemReportData_t>();
}

void CQSystemReportWorker::InitDeviceKeys() {
    m_deviceKeys.clear();
    for (const char* pchKey : k_deviceKeys)
        m_deviceKeys.push_back(QString::fromUtf8(pchKey));
}

QString CQSystemReportWorker::DriverSpecificTag() {
    return QStringLiteral("Driver") + Unscrambled(k_scrambledDriverTagName);
}

QString CQSystemReportWorker::DriverTrackingSystemName() {
    return Unscrambled(k_scrambledTrackingSystem);
}

void CQSystemReportWorker::DoParseString(const QString& sContent) {
    // A report of ours opens with its "<Report>" section; the logs it embeds come later and may
    // hold any words, the older layout's heading too. So the heading counts only before that.
    const qsizetype nTagged = sContent.indexOf(u"\n<Report>\n");
    const qsizetype nLegacy = sContent.indexOf(u"Operating System");
    if (nTagged >= 0 && (nLegacy < 0 || nTagged < nLegacy))
        ParseTaggedReport(sContent);
    else if (nLegacy >= 0)
        ParseLegacyReport(sContent);
    else if (sContent.contains(u"Lumetra System Report"))
        ParseTaggedReport(sContent);
    emit SIG_ParsingDone();
}

QString CQSystemReportWorker::GetSection(const QString& sText, const QString& sTag) {
    const QString sOpen = u'<' + sTag + u'>';
    const QString sClose = QStringLiteral("</") + sTag + u'>';
    const qsizetype nOpen = sText.indexOf(sOpen);
    const qsizetype nClose = sText.indexOf(sClose);
    if (nOpen < 0 || nClose < 0 || nClose < nOpen)
        return {};
    QString sSection = sText.mid(nOpen, nClose - nOpen);
    return sSection.remove(sOpen).remove(sClose);
}

void CQSystemReportWorker::ParseTaggedReport(const QString& sText) {
    SystemReportData_t& data = *m_pData;
    ParseReportSection(sText, data);
    ParseDisplaysSection(sText, data);
    ParseDevicesSection(sText, data);
    if (const QString sUsb = GetSection(sText, QStringLiteral("USB")); !sUsb.isEmpty())
        data.sUsb = sUsb;
    ParseLogsSection(sText, data);
    ParseConfigurationSection(sText, data);
    ParseChaperoneSection(sText, data);
    if (const QString sDb = GetSection(sText, QStringLiteral("FarspireDB")); !sDb.isEmpty())
        data.sTrackingDatabase = sDb;
    if (const QString sFile = GetSection(sText, DriverSpecificTag()); !sFile.isEmpty())
        data.sDriverSpecificFile = sFile;
}

bool CQSystemReportWorker::ParseReportSection(const QString& sText, SystemReportData_t& data) {
    const QString sSection = GetSection(sText, QStringLiteral("Report"));
    if (sSection.isEmpty())
        return false;
    FillValues(ReportValues(), sSection, data);
    static const QRegularExpression s_vendor =
        Pattern(QStringLiteral("Direct Mode Vendor:\t(?<VALUE>.*)"));
    static const QRegularExpression s_version =
        Pattern(QStringLiteral("Direct Mode Version:\t(?<VALUE>.*)"));
    static const QRegularExpression s_displayMode =
        Pattern(QStringLiteral("Display Mode:\t(?<VALUE>.*)"));
    data.sGraphics = QStringLiteral("%1 (%2)").arg(FirstCapture(s_vendor, sSection),
                                                   FirstCapture(s_version, sSection));
    data.bDirectMode = FirstCapture(s_displayMode, sSection)
                           .compare(QStringLiteral("Direct Mode"), Qt::CaseInsensitive) == 0;
    return true;
}

bool CQSystemReportWorker::ParseDisplaysSection(const QString& sText, SystemReportData_t& data) {
    const QString sSection = GetSection(sText, QStringLiteral("Displays"));
    if (sSection.isEmpty())
        return false;
    data.sDisplaysSection = sSection;
    static const QRegularExpression s_block = Pattern(QStringLiteral("(?<DISPLAY>(.+\n){1,}.+)"));
    // One pattern for every monitor line; the first line of each index and field counts.
    static const QRegularExpression s_monitorLine = Pattern(
        QStringLiteral("^Monitor (?<INDEX>\\d+) "
                       "(?<FIELD>DeviceName|DeviceString|DeviceID|DeviceKey):\t(?<VALUE>.*)"));
    static const std::array<std::pair<const char16_t*, QString SystemReportMonitor_t::*>, 4>
        k_monitorFields{{{u"DeviceName", &SystemReportMonitor_t::sDeviceName},
                         {u"DeviceString", &SystemReportMonitor_t::sDeviceString},
                         {u"DeviceID", &SystemReportMonitor_t::sDeviceId},
                         {u"DeviceKey", &SystemReportMonitor_t::sDeviceKey}}};

    for (const QRegularExpressionMatch& blockMatch : s_block.globalMatch(sSection)) {
        const QString sBlock = blockMatch.captured(u"DISPLAY");
        auto pDisplay = std::make_unique<SystemReportDisplay_t>();
        FillValues(DisplayValues(), sBlock, *pDisplay);
        pDisplay->bDirect = pDisplay->sDirectMode.compare(u"Yes", Qt::CaseInsensitive) == 0;
        pDisplay->bPrimary = pDisplay->sPrimary.compare(u"Yes", Qt::CaseInsensitive) == 0;
        pDisplay->nMonitorCount = pDisplay->sMonitorCount.toInt();

        // A count from outside can be anything: monitors come only from lines that are there,
        // so a count beyond the highest index present adds nothing.
        QMap<std::pair<qlonglong, QString>, QString> monitorValues;
        qlonglong nIndexesPresent = 0;
        for (const QRegularExpressionMatch& line : s_monitorLine.globalMatch(sBlock)) {
            const qlonglong nIndex = line.captured(u"INDEX").toLongLong();
            nIndexesPresent = std::max(nIndexesPresent, nIndex + 1);
            const auto key = std::make_pair(nIndex, line.captured(u"FIELD"));
            if (!monitorValues.contains(key))
                monitorValues.insert(key, line.captured(u"VALUE"));
        }
        const qlonglong nMonitors = std::min<qlonglong>(pDisplay->nMonitorCount, nIndexesPresent);
        for (qlonglong nIndex = 0; nIndex < nMonitors; ++nIndex) {
            auto pMonitor = std::make_unique<SystemReportMonitor_t>();
            for (const auto& [pchField, pMember] : k_monitorFields)
                (*pMonitor).*pMember = monitorValues.value({nIndex, QString::fromUtf16(pchField)});
            pDisplay->monitors.push_back(std::move(pMonitor));
        }
        data.displays.push_back(std::move(pDisplay));
    }
    return true;
}

void CQSystemReportWorker::ParseDevices(const QString& sDevices,
                                        const QRegularExpression& devicePattern, bool bLegacy,
                                        SystemReportData_t& data) {
    const std::vector<QRegularExpression>& keyPatterns = DeviceKeyPatterns(bLegacy);
    for (const QRegularExpressionMatch& match : devicePattern.globalMatch(sDevices)) {
        auto pDevice = std::make_unique<SystemReportDevice_t>();
        pDevice->sDeviceNumber = match.captured(u"DEVICENUM");
        pDevice->sSerial = match.captured(u"SERIAL");
        pDevice->sName = match.captured(u"NAME");
        pDevice->sContent = match.captured(u"CONTENT");
        for (const DeviceType_t& type : k_deviceTypes) {
            if (pDevice->sName.contains(QStringView(type.pchWord))) {
                pDevice->unType = type.eType;
                pDevice->bTypeKnown = true;
                break;
            }
        }
        for (size_t unKey = 0; unKey < keyPatterns.size(); ++unKey) {
            const QString& sKey = m_deviceKeys[static_cast<qsizetype>(unKey)];
            if (bLegacy) {
                const QString sValue = FirstCapture(keyPatterns[unKey], pDevice->sContent);
                if (!sValue.isEmpty())
                    pDevice->values.replace(sKey, sValue);
                continue;
            }
            for (const QRegularExpressionMatch& value :
                 keyPatterns[unKey].globalMatch(pDevice->sContent)) {
                if (!value.captured(u"VALUE").isEmpty())
                    pDevice->values.insert(sKey, value.captured(u"VALUE"));
            }
        }
        if (pDevice->values.contains(k_sCurrentUniverseKey))
            data.sCurrentUniverseId = pDevice->values.value(k_sCurrentUniverseKey);
        if (pDevice->values.contains(k_sUserIpdKey))
            data.sUserIpd = pDevice->values.value(k_sUserIpdKey);
        data.devices.push_back(std::move(pDevice));
    }
}

bool CQSystemReportWorker::ParseDevicesSection(const QString& sText, SystemReportData_t& data) {
    QString sSection = GetSection(sText, QStringLiteral("Devices"));
    if (sSection.isEmpty())
        return false;
    // Each device's additional text goes, whole: the writer frames it so that its lines are not
    // read as the device's values.
    static const QRegularExpression s_additional = Pattern(
        QStringLiteral(R"re((<Device\d*_Additional>.*?<\/Device\d*_Additional>\n)+)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    sSection.remove(s_additional);
    static const QRegularExpression s_device = Pattern(QStringLiteral(
        R"re(Device (?<DEVICENUM>\d+) - (?<SERIAL>[A-Za-z_\d-]*) (?<NAME>.*)\n(?<CONTENT>(.+\n){1,}.+))re"));
    ParseDevices(sSection, s_device, false, data);
    return true;
}

bool CQSystemReportWorker::ParseLogs(const QString& sText, const QRegularExpression& fileNames,
                                     SystemReportData_t& data) {
    for (const QRegularExpressionMatch& match : fileNames.globalMatch(sText)) {
        const QString sName = match.captured(u"VALUE");
        if (sName.compare(u"dezedozu.txt", Qt::CaseInsensitive) == 0)
            continue;
        const qsizetype nStart = sText.indexOf(QStringLiteral("=== ") + sName);
        const qsizetype nEnd = sText.indexOf(QStringLiteral("--- ") + sName);
        if (nStart <= 0 || nEnd <= 0)
            continue;
        auto pLog = std::make_unique<SystemReportLogFile_t>();
        pLog->sFileName = sName;
        pLog->SplitEntries(sName, sText.mid(nStart, std::max<qsizetype>(0, nEnd - nStart)));
        data.logFiles.push_back(std::move(pLog));
    }
    return true;
}

bool CQSystemReportWorker::ParseLogsSection(const QString& sText, SystemReportData_t& data) {
    if (GetSection(sText, QStringLiteral("Logs")).isEmpty())
        return false;
    static const QRegularExpression s_fileName =
        Pattern(QStringLiteral(R"re(=== (?<VALUE>(.)*.\S*) -)re"));
    return ParseLogs(sText, s_fileName, data);
}

bool CQSystemReportWorker::ParseConfigurationSection(const QString& sText,
                                                     SystemReportData_t& data) {
    const QString sSection = GetSection(sText, QStringLiteral("Configuration"));
    if (!sSection.isEmpty()) {
        FillValues(ConfigurationValues(), sSection, data);
        for (int nDriver = 0;; ++nDriver) {
            const QRegularExpression driver =
                Pattern(QStringLiteral("Driver%1:\t(?<VALUE>.*)").arg(nDriver));
            const QString sDriver = FirstCapture(driver, sSection);
            if (sDriver.isEmpty())
                break;
            data.drivers.push_back(sDriver);
        }
    }
    if (const QString sFile = GetSection(sText, QStringLiteral("ConfigFile")); !sFile.isEmpty())
        data.sConfigFile = sFile;
    return !sSection.isEmpty();
}

bool CQSystemReportWorker::ParseChaperoneSection(const QString& sText, SystemReportData_t& data) {
    const QString sSection = GetSection(sText, QStringLiteral("Chaperone"));
    if (sSection.isEmpty())
        return false;
    FillValues(ChaperoneValues(), sSection, data);
    if (const QString sFile = GetSection(sText, QStringLiteral("ChaperoneFile")); !sFile.isEmpty())
        data.sPlayAreaFile = sFile;
    return true;
}

void CQSystemReportWorker::ParseLegacyReport(const QString& sText) {
    SystemReportData_t& data = *m_pData;
    ParseLegacyOperatingSystem(sText, data);
    ParseLegacyProductSection(sText, data);
    ParseLegacyChaperone(sText, data);
    ParseLegacyPathRegistry(sText, data);
    ParseLegacyEnvironment(sText, data);
    ParseLegacyPerformance(sText, data);
    ReadLegacyText(k_legacyConfigFile, sText, data);
    ParseLegacyLogs(sText, data);
    ParseLegacyDisplays(sText, data);
    ReadLegacyText(k_legacyUsb, sText, data);
    ParseLegacyDevices(sText, data);
    data.sTrackingDatabase = GetSection(sText, QStringLiteral("FarspireDB"));
}

bool CQSystemReportWorker::ParseLegacyOperatingSystem(const QString& sText,
                                                      SystemReportData_t& data) {
    return FillLegacyBlock(LegacyOperatingSystem(), sText, data);
}

bool CQSystemReportWorker::ParseLegacyProductSection(const QString& sText,
                                                     SystemReportData_t& data) {
    return FillLegacyBlock(LegacyProduct(), sText, data);
}

bool CQSystemReportWorker::ParseLegacyChaperone(const QString& sText, SystemReportData_t& data) {
    const bool bFound = FillLegacyBlock(LegacyChaperone(), sText, data);
    ReadLegacyText(k_legacyPlayAreaFile, sText, data);
    return bFound;
}

bool CQSystemReportWorker::ParseLegacyPathRegistry(const QString& sText, SystemReportData_t& data) {
    return FillLegacyBlock(LegacyPathRegistry(), sText, data);
}

bool CQSystemReportWorker::ParseLegacyEnvironment(const QString& sText, SystemReportData_t& data) {
    return FillLegacyBlock(LegacyEnvironment(), sText, data);
}

bool CQSystemReportWorker::ParseLegacyPerformance(const QString& sText, SystemReportData_t& data) {
    return FillLegacyBlock(LegacyPerformance(), sText, data);
}

bool CQSystemReportWorker::ParseLegacyLogs(const QString& sText, SystemReportData_t& data) {
    static const QRegularExpression s_fileName =
        Pattern(QStringLiteral(R"re(=== (?<VALUE>(.)*.txt) -)re"));
    return ParseLogs(sText, s_fileName, data);
}

bool CQSystemReportWorker::ParseLegacyDisplays(const QString& sText, SystemReportData_t& data) {
    static const QRegularExpression s_display = Pattern(QStringLiteral(
        R"re((?<HMD>(.*|.?)HMD (display|display on)):\t(?<DISPLAY>.*)[\s\S]*?Geometry:\t(?<GEOMETRY>.*)[\s\S]*?Refresh rate:\t(?<REFRESH>.*))re"));
    bool bFound = false;
    for (const QRegularExpressionMatch& match : s_display.globalMatch(sText)) {
        auto pDisplay = std::make_unique<SystemReportDisplay_t>();
        pDisplay->bLegacyIsHeadset = match.captured(u"HMD") == u"HMD display on";
        pDisplay->sLegacyDisplay = match.captured(u"DISPLAY");
        pDisplay->sLegacyGeometry = match.captured(u"GEOMETRY");
        pDisplay->sLegacyRefreshRate = match.captured(u"REFRESH");
        data.displays.push_back(std::move(pDisplay));
        bFound = true;
    }
    data.bDirectMode = sText.indexOf(u"Direct Display Mode.") > 0;
    return bFound;
}

bool CQSystemReportWorker::ParseLegacyDevices(const QString& sText, SystemReportData_t& data) {
    static const QRegularExpression s_device = Pattern(QStringLiteral(
        R"re(Device (?<DEVICENUM>\d) - (?<SERIAL>[A-Za-z\d-]*) (?<NAME>.*)\n(?<CONTENT>(.+\n){1,}.+))re"));
    // The list starts with its first device, "Device N - ".
    const QString sList = LineRunAfter(sText, u"Devices\n\n", 1, [](QStringView sAfter) {
        return sAfter.startsWith(u"Device ") && sAfter.size() > 10 && sAfter[7] >= u'0' &&
               sAfter[7] <= u'9' && sAfter.mid(8, 3) == u" - ";
    });
    if (sList.isEmpty())
        return false;
    ParseDevices(sList, s_device, true, data);
    return true;
}

QString CQSystemReportWorker::GetDongleVersion(const QString& sSerial,
                                               const QString& sDescriptions) {
    for (const QString& sPart : sDescriptions.split(u';')) {
        const QStringList fields = sPart.split(u',');
        if (fields.size() >= 2 && fields[0].compare(sSerial, Qt::CaseInsensitive) == 0)
            return fields[1];
    }
    LogInfo("[ System Report] Could not retrieve dongle version %s from %s\n",
            qUtf8Printable(sSerial), qUtf8Printable(sDescriptions));
    return QStringLiteral("Unknown Version");
}
