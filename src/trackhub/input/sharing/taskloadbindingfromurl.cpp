#include "trackhub/input/sharing/taskloadbindingfromurl.h"

#include "trackhub/input/remapping/autoremap.h"
#include "trackhub/input/vrinputserver.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

CTaskLoadBindingFromURL::CTaskLoadBindingFromURL(CVRInputServer& server, std::string sAppKey,
                                                 std::string sControllerType, std::string sUrl,
                                                 BindingLoadCompletion completion)
    : CStoreTask(server), m_request{std::move(sAppKey), std::move(sControllerType),
                                    std::move(sUrl)},
      m_completion(std::move(completion)) {}

void CTaskLoadBindingFromURL::Start() {
    if (const std::string sPath = FileUrlToPath(m_request.sUrl); !sPath.empty()) {
        const bool bFromDeveloper = m_server.GetSelector().IsDeveloperBinding(
            m_request.sAppKey, m_request.sControllerType, m_request.sUrl);
        return LoadBindingFile(sPath, bFromDeveloper ? CraftyardSaveType_Developer
                                                     : CraftyardSaveType_LocalFile);
    }
    const QuarnItemId_t ulItem = GetCraftyardItemIdFromUrl(m_request.sUrl);
    const bool bSignedIn = Content() && GetStoreUserId() != 0;
    if (!bSignedIn || ulItem == 0) {
        LogWithLevel(
            LogLevel_Warning,
            "[Craftyard] [Load] Tried to load url that was not a file path %s. url: '%s'\n",
            bSignedIn ? "and turned out to now be a craftyard url"
                      : "while quarn is not available or the user is not logged in",
            m_request.sUrl.c_str());
        return Fail();
    }
    AwaitDetails(ulItem, [this, ulItem](const QuarnItemDetails_t* pItem) {
        if (pItem)
            return LoadItem(*pItem);
        LogWithLevel(LogLevel_Error,
                     "[Craftyard] [Load] Unable to read the query result for file ID %lu\n",
                     ulItem);
        Fail();
    });
}

void CTaskLoadBindingFromURL::LoadItem(const QuarnItemDetails_t& item) {
    const QuarnItemId_t ulItem = item.ulItem;
    const CraftyardSaveType eSaveType = GetItemSaveType(item, CraftyardSaveType_Autosave);
    IQuarnUserContent* pContent = Content();
    const uint32_t unState = pContent ? pContent->GetItemStateFlags(ulItem) : 0;
    if ((unState & k_unQuarnItemInstalled) && !(unState & k_unQuarnItemNeedsUpdate))
        return LoadInstalledItem(ulItem, eSaveType);

    const auto OnDownloaded = [this, ulItem, eSaveType](bool bSuccess) {
        if (bSuccess)
            return LoadInstalledItem(ulItem, eSaveType);
        LogWithLevel(LogLevel_Warning, "[Craftyard] [Load] Failed to download fileid: '%lu'\n",
                     ulItem);
        Fail();
    };
    if (!AwaitDownload(ulItem, OnDownloaded))
        OnDownloaded(false);
}

void CTaskLoadBindingFromURL::LoadInstalledItem(QuarnItemId_t ulItem, CraftyardSaveType eSaveType) {
    char szFolder[1024] = {};
    IQuarnUserContent* pContent = Content();
    if (pContent && pContent->GetItemInstallFolder(ulItem, szFolder, sizeof(szFolder))) {
        if (IsDirectory(szFolder))
            return LoadBindingFile(JoinPath(szFolder, k_pchItemFileName), eSaveType);
        if (FileExists(szFolder))
            return LoadBindingFile(szFolder, eSaveType);
    }
    LogWithLevel(LogLevel_Error,
                 "[Craftyard] [Load] Quarn gave us a bogus folder for file ID %lu: %s\n", ulItem,
                 szFolder);
    Fail();
}

void CTaskLoadBindingFromURL::LoadBindingFile(const std::string& sPath,
                                              CraftyardSaveType eSaveType) {
    BindingFileOption_t binding = m_request;
    binding.eSaveType = eSaveType;
    if (!ReadBinding(sPath, binding))
        return Fail();
    if (binding.config.GetControllerType() != binding.sControllerType &&
        !AdaptToControllerType(binding))
        return Fail();
    if (binding.config.GetName().empty()) {
        binding.config.SetName(StripExtension(GetFileName(sPath)));
        binding.document["name"] = binding.config.GetName();
    }
    Complete(std::move(binding), true);
    LogInfo("[Craftyard] Successfully loaded binding file '%s' for app '%s'.\n", sPath.c_str(),
            m_request.sAppKey.c_str());
}

bool CTaskLoadBindingFromURL::ReadBinding(const std::string& sPath,
                                          BindingFileOption_t& binding) const {
    const char* pchAppKey = binding.sAppKey.c_str();
    binding.sText = ReadTextFile(sPath);
    if (binding.sText.empty()) {
        LogWithLevel(LogLevel_Error,
                     "[Craftyard] [Load] Failed to read action binding config for %s. Path: %s\n",
                     pchAppKey, sPath.c_str());
        return false;
    }
    if (Json_ParseString(binding.sText, binding.document) != JsonResult_Ok ||
        !binding.document.isObject()) {
        LogWithLevel(
            LogLevel_Error,
            "[Craftyard] [Load] Failed to parse json content of document for: %s. Path: %s.\n",
            pchAppKey, sPath.c_str());
        return false;
    }
    const ManifestPtr pManifest = m_server.GetManifests().GetManifest(binding.sAppKey).pManifest;
    if (!pManifest) {
        LogWithLevel(LogLevel_Error,
                     "[Craftyard] [Load] Failed to get action manifest for app %s.\n", pchAppKey);
        return false;
    }

    std::string sError;
    const Json::Value profile =
        m_server.GetControllerTypes().GetInputProfileForControllerType(binding.sControllerType);
    if (binding.config.ParseJson(binding.document, profile, *pManifest,
                                 vr::TrackedControllerRole_RightHand, &sError))
        return true;
    LogWithLevel(LogLevel_Error,
                 "[Craftyard] [Load] Failed to parse action binding config %s: %s\n", sPath.c_str(),
                 sError.c_str());
    return false;
}

bool CTaskLoadBindingFromURL::AdaptToControllerType(BindingFileOption_t& binding) const {
    const std::string sWrittenFor = binding.config.GetControllerType();
    const auto SetOption = [&](const char* pchName, const Json::Value& value) {
        JsonMakeMember(binding.document["options"], pchName) = value;
        binding.config.SetOption(pchName, value);
    };

    const ControllerTypePtr pType = m_server.GetControllerTypes().Find(binding.sControllerType);
    if (pType && !sWrittenFor.empty() && pType->sCompatibilityModeControllerType == sWrittenFor) {
        SetOption("simulated_controller_type", sWrittenFor);
        for (const char* pchOption : {"simulate_rendermodel", "simulate_hmd", "compatibility_mode"})
            SetOption(pchOption, true);
    }
    if (pType && pType->FindRemappingFrom(sWrittenFor) && !Remap(binding, *pType))
        return false;

    binding.config.SetControllerType(binding.sControllerType);
    binding.document["controller_type"] = binding.sControllerType;
    binding.sText = Json_ToStyledString(binding.document);
    return true;
}

bool CTaskLoadBindingFromURL::Remap(BindingFileOption_t& binding,
                                    const ControllerTypeInfo_t& type) const {
    const std::string sWrittenFor = binding.config.GetControllerType();
    if (!AutoRemapBinding(sWrittenFor, type, binding.document)) {
        LogWithLevel(
            LogLevel_Error,
            "[Craftyard] [Remapping] Failed to auto-remap binding file from %s to %s. Error: %s.\n",
            sWrittenFor.c_str(), type.sControllerType.c_str(), "it has no bindings");
        return false;
    }
    LogInfo("[Craftyard] [Remapping] Successfully auto-remapped binding file from %s to %s.\n",
            sWrittenFor.c_str(), type.sControllerType.c_str());
    const Json::Value& options = JsonMember(binding.document, "options");
    for (const char* pchOption :
         {"simulated_controller_type", "simulate_rendermodel", "simulate_hmd"}) {
        if (JsonHasMember(options, pchOption))
            binding.config.SetOption(pchOption, options[pchOption]);
    }
    binding.config.SetOption("compatibility_mode", true);
    return true;
}

void CTaskLoadBindingFromURL::Complete(BindingFileOption_t&& binding, bool bSuccess) {
    if (m_completion)
        m_completion(std::move(binding), bSuccess);
}
