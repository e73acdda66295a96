#include "statuspanel/core/secondinstancereceiver.h"

#include "statuspanel/core/forwardedcommand.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/process.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int k_nPollMs = 200;

QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQStatusPanelController", pchToken);
}

} // namespace

CQSecondInstanceReceiver::CQSecondInstanceReceiver(QObject* pParent) : QObject(pParent) {
    m_pollTimer.setInterval(k_nPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this,
            &CQSecondInstanceReceiver::OnCheckForSharedMemoryChanged);
}

bool CQSecondInstanceReceiver::Start() {
    if (!m_segment.Create())
        return false;
    m_pollTimer.start();
    LogInfo("[System] Second starts reach this instance\n");
    return true;
}

void CQSecondInstanceReceiver::OnCheckForSharedMemoryChanged() {
    // Each record runs from the event loop after the segment's lock is given back: a command that
    // opens a box keeps neither the second starts that forward meanwhile waiting on the lock, nor
    // the records after it waiting on the box.
    m_segment.ExecuteRecords([this](const std::string& sRecord) {
        QTimer::singleShot(0, this, [this, sRecord] { Execute(sRecord); });
    });
}

void CQSecondInstanceReceiver::Execute(const std::string& sRecord) {
    const QString sText = QString::fromUtf8(sRecord.data(), static_cast<qsizetype>(sRecord.size()));
    LogInfo("[System] Forwarded by a second start: %s\n", sRecord.c_str());
    const ForwardedCommand_t command = ClassifyForwardedCommand(sText);
    switch (command.eKind) {
    case ForwardedCommand_t::EKind::Url:
        if (m_urlHandler)
            m_urlHandler(command.sArgument);
        else
            LogInfo("[System] No URL handler yet for %s\n", sRecord.c_str());
        break;
    case ForwardedCommand_t::EKind::LaunchUrl:
        LaunchUrl(command.sArgument);
        break;
    case ForwardedCommand_t::EKind::Manifest:
        AddManifest(command.sArgument);
        break;
    case ForwardedCommand_t::EKind::Ignored:
        break;
    }
}

void CQSecondInstanceReceiver::LaunchUrl(const QString& sUrl) {
    LogInfo("Launching url because of -launchurl %s\n", qPrintable(sUrl));
    // Through the desktop, so that a "statuspanel://" URL comes back as a second start and meets
    // the refusals for URLs from outside.
    if (!ShellOpen(sUrl.toStdString()))
        LogInfo("[System] Unable to open %s\n", qPrintable(sUrl));
}

void CQSecondInstanceReceiver::AddManifest(const QString& sPath) {
    auto* pApplications = static_cast<vr::IVRApplications*>(
        vr::VR_GetGenericInterface(vr::IVRApplications_Version, nullptr));
    const vr::EVRApplicationError eError =
        pApplications ? pApplications->AddApplicationManifest(sPath.toUtf8().constData(), false)
                      : vr::VRApplicationError_IPCFailed;
    if (eError != vr::VRApplicationError_None) {
        const char* pchError =
            pApplications ? pApplications->GetApplicationErrorName(eError) : "no runtime";
        LogInfo("[System] Unable to add the application manifest %s: %s\n", qPrintable(sPath),
                pchError);
        CQVRMessageBox::Show(
            nullptr, Translate("VRManifest_ImportFailed_Title"),
            QStringLiteral("icons:messagebox_warning.png"),
            Translate("VRManifest_ImportFailed_Message").arg(sPath, QString::fromUtf8(pchError)),
            {}, false, Translate("MessageBox_Continue"));
        return;
    }
    CQVRMessageBox::Show(nullptr, Translate("VRManifest_Imported_Title"),
                         QStringLiteral("icons:messagebox_information.png"),
                         Translate("VRManifest_Imported_Message").arg(sPath), {}, false,
                         Translate("MessageBox_Continue"));
}
