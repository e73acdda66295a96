// The notice that the runtime was updated, from the store's announcements of the product.

#include "statuspanel/core/newsannouncements.h"
#include "statuspanel/core/statuspanelcontroller.h"

#include "statuspanel/system/versioncompare.h"
#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/version.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdlib>

namespace {

constexpr const char* k_pchSection = "lumetra";
constexpr const char* k_pchLastVersion = "lastVersionNotice";
constexpr const char* k_pchLastPostTime = "lastVersionNoticeDate";
/// Where the store's web service is; a setting, so that a store of one's own can answer.
constexpr const char* k_pchNewsServer = "newsServerAddress";
constexpr const char* k_pchDefaultNewsServer = "https://api.quarnstore.net";
constexpr uint32_t k_unSettingBufferSize = 4096;

/// A read that fails gives the empty text.
std::string ReadSettingString(vr::IVRSettings& settings, const char* pchKey) {
    char rchValue[k_unSettingBufferSize] = {};
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    settings.GetString(k_pchSection, pchKey, rchValue, sizeof(rchValue), &eError);
    return eError == vr::VRSettingsError_None ? std::string(rchValue) : std::string();
}

} // namespace

void CQStatusPanelController::OnQuarnConnectFinished(bool bSuccess) {
    if (!bSuccess)
        return;
    QString sServer = QString::fromLatin1(k_pchDefaultNewsServer);
    if (vr::IVRSettings* pSettings = vr::VRSettings()) {
        if (const std::string sSet = ReadSettingString(*pSettings, k_pchNewsServer); !sSet.empty())
            sServer = QString::fromStdString(sSet);
    }
    const QUrl url = GetNewsRequestUrl(sServer);
    if (url.isValid())
        m_pNewsRequestManager->get(QNetworkRequest(url));
}

void CQStatusPanelController::OnNewsLoaded(QNetworkReply* pReply) {
    pReply->deleteLater();
    if (pReply->error() != QNetworkReply::NoError) {
        LogInfo("News request failed: %d\n", int(pReply->error()));
        return;
    }
    vr::IVRSettings* pSettings = vr::VRSettings();
    const LumetraSystemState_t eState = GetSystemState();
    if (!pSettings || eState == LumetraSystemState_Shutdown ||
        eState == LumetraSystemState_ShutdownRequested || eState == LumetraSystemState_Restart ||
        m_bRestartPending)
        return;

    const std::string sVersion = GetRuntimeVersionString();
    const std::string sLastVersion = ReadSettingString(*pSettings, k_pchLastVersion);
    const uint64_t ulLastPostTime =
        std::strtoull(ReadSettingString(*pSettings, k_pchLastPostTime).c_str(), nullptr, 10);
    if (!sLastVersion.empty() && IsVersionLower(sVersion, sLastVersion)) {
        LogInfo("Skipping version update notice because we notified about %s, which is newer "
                "than our current version of %s\n",
                sLastVersion.c_str(), sVersion.c_str());
        return;
    }

    Json::Value reply;
    std::string sError;
    if (Json_ParseString(pReply->readAll().toStdString(), reply, &sError) != JsonResult_Ok) {
        LogInfo("Unable to parse news result: %s\n", sError.c_str());
        return;
    }
    const std::optional<NewsAnnouncement_t> announcement =
        FindNewsAnnouncement(reply, sVersion, sLastVersion, ulLastPostTime);
    if (!announcement)
        return;
    // The very first run only records where it stands.
    if (!sLastVersion.empty()) {
        CQVRStatusController::Instance()->AddDismissableWarning(
            DismissableWarning_LumetraUpdated,
            {QString::fromStdString(announcement->sLink), QString::fromStdString(sVersion)});
    }
    pSettings->SetString(k_pchSection, k_pchLastVersion, sVersion.c_str());
    pSettings->SetString(k_pchSection, k_pchLastPostTime,
                         std::to_string(announcement->ulPostTime).c_str());
}
