#pragma once

#include "systemreportdata.h"
#include "systemreportinputs.h"

#include <QObject>
#include <QRegularExpression>
#include <QTextStream>

#include <memory>
#include <mutex>
#include <vector>

struct UsbNode_t;

namespace vr {
class IVRPaths;
class IVRProperties;
} // namespace vr

/// What the headset says of one of its wireless dongles.
struct DongleDescription_t {
    QString sSerial;
    uint64_t ulFirmwareVersion = 0;
    uint32_t unHardwareVersion = 0;
    bool bFlag = false;
};

/// Reads the dongle list of the headset's property ("serial,firmware,hardware,flags;...").
std::vector<DongleDescription_t> ParseDongleDescriptions(const QString& sDescriptions);

/// A rectangle of the desktop as the system reports it: right and bottom lie just outside.
struct ReportRect_t {
    int32_t nLeft;
    int32_t nTop;
    int32_t nRight;
    int32_t nBottom;
};

/// "2880x1600 @ (0, 0)".
QByteArray FormatRect(const ReportRect_t& rect);

/// Turns the text of a system report into a SystemReportData_t. Lives on the report window's
/// worker thread; the record is written there only, and read by the window after
/// SIG_ParsingDone.
class CQSystemReportWorker : public QObject {
    Q_OBJECT
public:
    explicit CQSystemReportWorker(QObject* pParent = nullptr);
    ~CQSystemReportWorker() override;

    /// Replaces the record with a fresh one; only while no parse runs.
    void ResetData();
    const SystemReportData_t& Data() const { return *m_pData; }
    const QStringList& DeviceKeys() const { return m_deviceKeys; }

    void InitDeviceKeys();

    static QString GetSection(const QString& sText, const QString& sTag);
    void ParseTaggedReport(const QString& sText);
    void ParseLegacyReport(const QString& sText);

    bool ParseReportSection(const QString& sText, SystemReportData_t& data);
    bool ParseDisplaysSection(const QString& sText, SystemReportData_t& data);
    bool ParseDevicesSection(const QString& sText, SystemReportData_t& data);
    bool ParseLogsSection(const QString& sText, SystemReportData_t& data);
    bool ParseConfigurationSection(const QString& sText, SystemReportData_t& data);
    bool ParseChaperoneSection(const QString& sText, SystemReportData_t& data);

    bool ParseLegacyOperatingSystem(const QString& sText, SystemReportData_t& data);
    bool ParseLegacyProductSection(const QString& sText, SystemReportData_t& data);
    bool ParseLegacyChaperone(const QString& sText, SystemReportData_t& data);
    bool ParseLegacyPathRegistry(const QString& sText, SystemReportData_t& data);
    bool ParseLegacyEnvironment(const QString& sText, SystemReportData_t& data);
    bool ParseLegacyPerformance(const QString& sText, SystemReportData_t& data);
    bool ParseLegacyLogs(const QString& sText, SystemReportData_t& data);
    bool ParseLegacyDisplays(const QString& sText, SystemReportData_t& data);
    bool ParseLegacyDevices(const QString& sText, SystemReportData_t& data);

    static QString GetDongleVersion(const QString& sSerial, const QString& sDescriptions);

    /// The status app's state for the next report run; taken on the GUI thread.
    void SetInputs(SystemReportInputs_t inputs);

    /// "label<tab>value<line feed>".
    static void AppendLabelValueLine(QString& sReport, const QString& sLabel,
                                     const QString& sValue);
    /// One node of the host's USB tree at its depth; the root writes nothing.
    static void WriteUsbNodeLine(const UsbNode_t& node, int nDepth, QString& sSection);
    /// The node's line, then each child's subtree one level deeper.
    static void WriteUsbSubtree(const UsbNode_t& node, int nDepth, QString& sSection);
    /// The lines of the "<Devices>" section's block of one device, from the runtime's answers.
    QString WriteDeviceBlock(const SystemReportDevice_Inputs_t& device,
                             const SystemReportInputs_t& inputs, uint64_t ulDevicePathHandle,
                             uint64_t ulBestAliasHandle) const;

    /// The tag of the section of one built-in driver's own file, which the writer and the parser
    /// share.
    static QString DriverSpecificTag();
    /// The tracking system that device 0 runs under when the report carries that driver's file.
    static QString DriverTrackingSystemName();

public slots:
    void DoParseString(const QString& sContent);
    /// Writes a new report of this installation and the running system into a fresh record's
    /// place, and answers with SIG_AcquiringDone.
    void DoAcquireData();

signals:
    void SIG_ParsingDone();
    void SIG_AcquiringDone(const QString& sContent);
    void SIG_UpdateProgressLabel(const QString& sText);

private:
    bool ParseLogs(const QString& sText, const QRegularExpression& fileNames,
                   SystemReportData_t& data);
    void ParseDevices(const QString& sDevices, const QRegularExpression& devicePattern,
                      bool bLegacy, SystemReportData_t& data);

    void AppendReportSection(QString& sReport, const SystemReportInputs_t& inputs);
    void AppendDisplaysSection(QString& sReport);
    void AppendDevicesSection(QString& sReport, const SystemReportInputs_t& inputs);
    void AppendUsbSection(QString& sReport);
    void AppendLogsSection(QString& sReport, const QString& sLogFolder);
    void AppendChaperoneSections(QString& sReport, const QString& sConfigFolder);
    void AppendTrackingDatabaseSection(QString& sReport, const QString& sConfigFolder);
    bool AppendDriverSection(QString& sReport, const QString& sLogFolder, bool bWrite);
    QString PathHandleText(uint64_t ulContainer, uint64_t ulHandle) const;

    std::unique_ptr<SystemReportData_t> m_pData;
    QStringList m_deviceKeys;
    // Fetched once, when the worker is made; either may be null for its whole life.
    vr::IVRPaths* m_pPaths = nullptr;
    vr::IVRProperties* m_pProperties = nullptr;
    // Written on the GUI thread, read by a run on the worker's thread.
    std::mutex m_inputsMutex;
    SystemReportInputs_t m_inputs;
    uint32_t m_unAnnouncementWaitMs = 4000;
};
