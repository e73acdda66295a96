#pragma once

#include <QMultiHash>
#include <QRegularExpressionMatchIterator>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

/// One dated entry of a log file in a system report.
struct SystemReportLogEntry_t {
    QString sFileName;
    QString sDate;
    QString sText;
    bool bHasDate = false;
};

/// A log file of a system report, cut into its entries.
struct SystemReportLogFile_t {
    QString sFileName;
    std::vector<std::unique_ptr<SystemReportLogEntry_t>> entries;

    /// Cuts the log text into entries at the lines that start a log (a date, " - " and a rule);
    /// a log without such lines becomes one undated entry.
    void SplitEntries(const QString& sFileName, const QString& sLogText);

    /// One entry from each match to the next one's start; false when there was no match.
    bool AddEntriesFromMatches(QRegularExpressionMatchIterator matches, const QString& sFileName,
                               const QString& sLogText);
};

struct SystemReportMonitor_t {
    QString sDeviceName;
    QString sDeviceString;
    QString sDeviceId;
    QString sDeviceKey;
};

struct SystemReportDisplay_t {
    bool bLegacyIsHeadset = false;
    QString sLegacyDisplay;
    QString sLegacyGeometry;
    QString sLegacyRefreshRate;
    QString sDeviceName;
    QString sDeviceString;
    QString sDeviceId;
    QString sDeviceKey;
    QString sDirectMode;
    QString sPrimary;
    QString sRect;
    QString sMonitorCount;
    bool bDirect = false;
    bool bPrimary = false;
    int32_t nMonitorCount = 0;
    std::vector<std::unique_ptr<SystemReportMonitor_t>> monitors;
};

enum ESystemReportDeviceType : uint32_t {
    SystemReportDevice_Unknown = 0,
    SystemReportDevice_Headset = 1,
    SystemReportDevice_Controller = 2,
    SystemReportDevice_Tracker = 3,
    SystemReportDevice_BaseStation = 4,
};

struct SystemReportDevice_t {
    QString sName;
    QString sSerial;
    QString sDeviceNumber;
    QString sContent;
    uint32_t unType = SystemReportDevice_Unknown;
    bool bTypeKnown = false;
    /// By key with its colon ("Firmware:"); a key may hold several values, the newest first.
    QMultiHash<QString, QString> values;
};

/// Everything that one system report says, as the report window shows it.
struct SystemReportData_t {
    QString sOperatingSystemName;
    QString sOperatingSystemVersion;
    QString sGraphics;
    QString sAdministrator;
    QString sStoreClientVersion;
    QString sStoreClientBranch;
    QString sStoreAppId = QStringLiteral("0");
    QString sTracking;
    QString sLegacyDisplay;
    QString sLegacyCompositor;
    QString sLegacyGeometry;
    QString sLegacyRenderTargetSize;
    QString sAsyncReprojection;
    QString sPlayAreaSize;
    QString sCollisionBounds;
    QString sRuntimeVersion;
    QString sRuntimeDirectory;
    QString sLogDirectory;
    QString sConfigDirectory;
    QString sLegacyForceDxgiCreateFactory;
    QString sLegacyStoreEnableNativeController;
    QString sLegacyConfigPath;
    QString sLegacyLogPath;
    QString sLegacyOverride;
    QStringList drivers;
    QString sPerformanceDrops;
    QString sLegacySingleFrameDrops;
    QString sLegacyTwoFrameDrops;
    QString sLegacyThreeFrameDrops;
    QString sLegacyFourOrMoreFrameDrops;
    QString sLegacyDroppedFrames;
    QString sLegacyTotalFrames;
    QString sConfigFile;
    QString sPlayAreaFile;
    QString sTrackingDatabase;
    QString sDriverSpecificFile;
    QString sUserIpd = QStringLiteral("Not yet implemented");
    QString sCurrentUniverseId = QStringLiteral("Not yet implemented");
    std::vector<std::unique_ptr<SystemReportLogFile_t>> logFiles;
    std::vector<std::unique_ptr<SystemReportDisplay_t>> displays;
    std::vector<std::unique_ptr<SystemReportDevice_t>> devices;
    bool bDirectMode = false;
    QString sUsb;
    /// Only a tagged report has one; the window lists displays by it.
    QString sDisplaysSection;
};
