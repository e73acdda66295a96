#include "trackhub/input/sharing/taskuploadbinding.h"

#include "trackhub/input/vrinputserver.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"

void CTaskUploadBinding::Start() {
    IQuarnUserContent* pContent = Content();
    if (!pContent)
        return LogFailure("Quarn is not available");
    CSettingsManager& settings = m_server.GetServices().settings;
    const std::string sKey = BuildAutosaveBindingUrl(m_binding.sControllerType, m_eCategory);
    const QuarnItemId_t ulAutosave =
        GetCraftyardItemIdFromUrl(settings.GetStringValue(m_binding.sAppKey, sKey));
    if (IsAutosave() && ulAutosave != 0)
        return Submit(ulAutosave);

    Await<CreateItemResult_t>(pContent->CreateItem(), [this, &settings, sKey](const auto& reply) {
        if (reply.eResult != k_EResultOK)
            return LogFailure("Failed to create item: " + CraftyardResultToString(reply.eResult));
        if (IsAutosave())
            settings.SetString(m_binding.sAppKey.c_str(), sKey.c_str(),
                               MakeCraftyardUrl(reply.ulItem).c_str());
        Submit(reply.ulItem);
    });
}

void CTaskUploadBinding::Submit(QuarnItemId_t ulItem) {
    IQuarnUserContent* pContent = Content();
    if (!pContent)
        return LogFailure("Quarn is not available");
    const std::string sFolder =
        JoinPath4(GetUserDocumentsPath(), "lumetra", "temp", std::to_string(GetTicks()));
    m_sTemporaryFile = JoinPath(sFolder, k_pchItemFileName);
    if (!CreateDirectoryRecursive(sFolder) || !WriteStringToFile(m_sTemporaryFile, m_binding.sText))
        return LogFailure("Unable to write " + m_sTemporaryFile);

    const CActionBindingConfig& config = m_binding.config;
    const QuarnUpdate_t ulUpdate = pContent->BeginItemUpdate(ulItem);
    pContent->SetUpdateTitle(ulUpdate, config.GetName().c_str());
    pContent->SetUpdateDescription(ulUpdate, config.GetDescription().c_str());
    pContent->SetUpdateVisibility(ulUpdate, m_binding.eSaveType == CraftyardSaveType_Public
                                                ? EQuarnVisibility::Public
                                                : EQuarnVisibility::Private);
    pContent->SetUpdateTags(ulUpdate, GetSaveTypeTag(m_binding.eSaveType));
    pContent->AddUpdateKeyValueTag(ulUpdate, "app_key", m_binding.sAppKey.c_str());
    pContent->AddUpdateKeyValueTag(ulUpdate, "controller_type", m_binding.sControllerType.c_str());
    pContent->AddUpdateKeyValueTag(ulUpdate, "action_manifest_version",
                                   std::to_string(config.GetActionManifestVersion()).c_str());
    pContent->AddUpdateKeyValueTag(ulUpdate, "category",
                                   ActionBindingCategoryToString(config.GetCategory()));
    pContent->SetUpdateContent(ulUpdate, m_sTemporaryFile.c_str());
    Await<QuarnCallResult_t>(pContent->SubmitItemUpdate(ulUpdate, "Initial Upload"),
                             [this, ulItem](const auto& reply) {
                                 if (reply.eResult == k_EResultOK)
                                     Adopt(ulItem);
                                 else if (reply.eResult == k_EResultLimitExceeded)
                                     LogFailure("Binding upload failed with Limit Exceeded");
                                 else
                                     LogFailure("Binding upload failed for some other reason: " +
                                                CraftyardResultToString(reply.eResult));
                             });
}

void CTaskUploadBinding::Adopt(QuarnItemId_t ulItem) {
    const std::string& sAppKey = m_binding.sAppKey;
    const std::string& sType = m_binding.sControllerType;
    const std::string sUrl = MakeCraftyardUrl(ulItem);
    m_server.GetServices().settings.SetBool(
        sAppKey.c_str(), BuildNeedToUpdateAutosaveKey(sType, m_eCategory).c_str(), false);
    m_server.GetTasks().UpdateSubscription(sAppKey, m_eCategory, sType, sUrl);
    if (!IsAutosave()) {
        m_sItemUrl = sUrl;
    } else if (!AwaitDownload(ulItem,
                              [this, sUrl](bool bSuccess) { m_sItemUrl = bSuccess ? sUrl : ""; })) {
        LogFailure("Call to DownloadItem failed for autosave for " + sAppKey);
    }
}

void CTaskUploadBinding::LogFailure(const std::string& sReason) const {
    LogWithLevel(LogLevel_Error, "[Craftyard] %s %s (app %s controller %s)\n",
                 IsAutosave() ? "[Autosave] Failed." : "CreateBindingItem failed.", sReason.c_str(),
                 m_binding.sAppKey.c_str(), m_binding.sControllerType.c_str());
}

void CTaskUploadBinding::OnFinished() {
    if (!m_sTemporaryFile.empty())
        DeleteFileForce(m_sTemporaryFile);
    if (const auto pCallback = m_pCallback.lock())
        pCallback->OnUploadComplete(m_sItemUrl, !m_sItemUrl.empty());
}
