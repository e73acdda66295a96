// The worker's report writer: the tagged report text of this installation and of the running
// system, as far as the status app can see them.

#include "systemreportworker.h"

#include "tandril/tandril_api.h"
#include "vrcore/pathregistry.h"
#include "vrcore/version.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

#include <array>
#include <functional>
#include <unistd.h>

namespace {

constexpr int k_nDeviceBufferSize = 256;

struct DeviceClassName_t {
    vr::ETrackedDeviceClass eClass;
    const char* pchName;
};

// The words that the parser reads a device's type from.
constexpr std::array<DeviceClassName_t, 4> k_deviceClassNames{{
    {vr::TrackedDeviceClass_HMD, "Headset"},
    {vr::TrackedDeviceClass_Controller, "Controller"},
    {vr::TrackedDeviceClass_GenericTracker, "Tracker"},
    {vr::TrackedDeviceClass_TrackingReference, "Base"},
}};

struct DeviceValue_t {
    const char* pchKey;
    vr::ETrackedDeviceProperty eProperty;
};

constexpr std::array<DeviceValue_t, 2> k_deviceValues{{
    {"Firmware:", vr::Prop_TrackingFirmwareVersion_String},
    {"Hardware Revision:", vr::Prop_HardwareRevision_String},
}};

QString DeviceText(vr::IVRSystem& system, vr::TrackedDeviceIndex_t unDevice,
                   vr::ETrackedDeviceProperty eProperty) {
    char buffer[k_nDeviceBufferSize] = {};
    system.GetStringTrackedDeviceProperty(unDevice, eProperty, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer);
}

/// Writes one framed section and an empty line after it.
void WriteSection(QTextStream& stream, const char* pchTag, const std::function<void()>& body) {
    stream << '<' << pchTag << ">\n";
    body();
    stream << "</" << pchTag << ">\n\n";
}

void WriteValue(QTextStream& stream, const QString& sKey, const QString& sValue) {
    stream << sKey << '\t' << sValue << '\n';
}

QString OperatingSystemName() {
    return QSysInfo::prettyProductName();
}

QString FileText(const QString& sPath) {
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

void CQSystemReportWorker::DoAcquireData() {
    ResetData();
    emit SIG_UpdateProgressLabel(QString());
    const auto step = [this](const char* pchToken) { emit SIG_UpdateProgressLabel(tr(pchToken)); };

    std::string sRuntime, sConfig, sLog;
    PathRegistry_GetPaths(&sRuntime, &sConfig, &sLog);
    const QString sRuntimeDirectory = QString::fromStdString(sRuntime);
    const QString sConfigDirectory = QString::fromStdString(sConfig);
    const QString sLogDirectory = QString::fromStdString(sLog);
    vr::IVRSystem* pSystem =
        vr::VR_IsInterfaceVersionValid(vr::IVRSystem_Version) ? vr::VRSystem() : nullptr;

    QString sReport;
    QTextStream stream(&sReport);
    stream << QStringLiteral("Lumetra System Report created %1")
                  .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
           << "\n\n";

    step(QT_TR_NOOP("SystemReport_PrepareReport"));
    WriteSection(stream, "Report", [&] {
        std::string sVersion;
        GetRuntimeVersionWithBuild(sVersion);
        WriteValue(stream, QStringLiteral("Lumetra Version:"), QString::fromStdString(sVersion));
        WriteValue(stream, QStringLiteral("OS:"), OperatingSystemName());
        WriteValue(stream, QStringLiteral("OS Version:"), QSysInfo::kernelVersion());
        WriteValue(stream, QStringLiteral("Admin:"),
                   geteuid() == 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
    });

    step(QT_TR_NOOP("SystemReport_DiscoverDevices"));
    WriteSection(stream, "Devices", [&] {
        for (vr::TrackedDeviceIndex_t unDevice = 0;
             pSystem && unDevice < vr::k_unMaxTrackedDeviceCount; ++unDevice) {
            const vr::ETrackedDeviceClass eClass = pSystem->GetTrackedDeviceClass(unDevice);
            const auto it =
                std::find_if(k_deviceClassNames.begin(), k_deviceClassNames.end(),
                             [&](const DeviceClassName_t& c) { return c.eClass == eClass; });
            if (it == k_deviceClassNames.end())
                continue;
            stream << "Device " << unDevice << " - "
                   << DeviceText(*pSystem, unDevice, vr::Prop_SerialNumber_String) << ' '
                   << it->pchName << ' '
                   << DeviceText(*pSystem, unDevice, vr::Prop_ModelNumber_String) << '\n';
            for (const DeviceValue_t& value : k_deviceValues)
                WriteValue(stream, QString::fromLatin1(value.pchKey),
                           DeviceText(*pSystem, unDevice, value.eProperty));
            stream << '\n';
        }
    });

    step(QT_TR_NOOP("SystemReport_PrepareLogs"));
    WriteSection(stream, "Logs", [&] {
        const QDir logs(sLogDirectory);
        for (const QFileInfo& file :
             logs.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            stream << "=== " << file.fileName() << " - " << logs.absolutePath() << "\n\n";
            stream << FileText(file.absoluteFilePath()) << '\n';
            stream << "--- " << file.fileName() << " - " << logs.absolutePath() << "\n\n";
        }
    });

    step(QT_TR_NOOP("SystemReport_DiscoverConfiguration"));
    WriteSection(stream, "Configuration", [&] {
        WriteValue(stream, QStringLiteral("Runtime Directory:"), sRuntimeDirectory);
        WriteValue(stream, QStringLiteral("Log Directory:"), sLogDirectory);
        WriteValue(stream, QStringLiteral("Config Directory:"), sConfigDirectory);
        const QStringList drivers = QDir(sRuntimeDirectory + QStringLiteral("/drivers"))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (qsizetype nDriver = 0; nDriver < drivers.size(); ++nDriver)
            WriteValue(stream, QStringLiteral("Driver%1:").arg(nDriver), drivers[nDriver]);
    });
    const QString sSettings = FileText(sConfigDirectory + QStringLiteral("/lumetra.vrsettings"));
    WriteSection(stream, "ConfigFile", [&] { stream << sSettings; });

    step(QT_TR_NOOP("SystemReport_DiscoverChaperone"));
    const QString sPlayArea = FileText(sConfigDirectory + QStringLiteral("/chaperone_info.vrchap"));
    WriteSection(stream, "ChaperoneFile", [&] { stream << sPlayArea; });
    stream.flush();
    emit SIG_AcquiringDone(sReport);
}
