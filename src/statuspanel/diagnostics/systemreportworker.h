#pragma once

#include "systemreportdata.h"

#include <QObject>
#include <QRegularExpression>
#include <QTextStream>

#include <memory>
#include <vector>

/// What the headset says of one of its wireless dongles.
struct DongleDescription_t {
    QString sSerial;
    uint64_t ulFirmwareVersion = 0;
    uint32_t unHardwareVersion = 0;
    bool bFlag = false;
};

/// A node of the USB device tree that a report lists: its line, then its children one level
/// deeper.
struct SystemReportUsbNode_t {
    QString sName;
    QString sDetails;
    QString sManufacturer;
    bool bHostController = false;
    std::vector<std::unique_ptr<SystemReportUsbNode_t>> children;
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

    /// The node at this depth, then its subtree, depth first in tree order.
    void WriteUsbTree(const SystemReportUsbNode_t* pNode, int nDepth, QTextStream& stream);

    /// The tag of the section of one built-in driver's own file, which the writer and the parser
    /// share.
    static QString DriverSpecificTag();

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
    void WriteUsbNode(const SystemReportUsbNode_t& node, int nDepth, QTextStream& stream);
    bool ParseLogs(const QString& sText, const QRegularExpression& fileNames,
                   SystemReportData_t& data);
    void ParseDevices(const QString& sDevices, const QRegularExpression& devicePattern,
                      bool bLegacy, SystemReportData_t& data);

    std::unique_ptr<SystemReportData_t> m_pData;
    QStringList m_deviceKeys;
};
