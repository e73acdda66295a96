// The store client and its Craftyard of user-made environments.

#include "statuspanel/core/actionprompts.h"
#include "statuspanel/core/statuspanelcontroller.h"

#include "outside/quarnapi.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/store/craftyarduploaddialog.h"
#include "tandril/applications.h"
#include "tandril/controlpanel.h"
#include "tandril/scenemixer.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/registry.h"

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace {

/// The product at the store.
constexpr uint32_t k_unStoreApplicationId = 250820;
// The run action and the menu's opening both look the tools up under this key, so the entry is
// shown for the same application that it starts.
constexpr const char* k_pchEnvironmentTools = "tandril.tool.lumetra_environments_tools";
constexpr const char* k_pchEnvironmentsHelpPage = "https://developer.lumetra.net/wiki/Environments";
constexpr const char* k_pchUserContentInterface = "QUARNUGC_INTERFACE_VERSION018";
// Size in bytes of the buffer that receives one property of the tools; the call is given the same
// number through sizeof.
constexpr uint32_t k_unPropertyBufferSize = 1024;

/// The store's interface for user-made items of the current user; null while the store client
/// is not running.
void* FindUserContentInterface() {
    // The table alone is not enough: both entry points are called through pointers below, and a
    // null one would crash the status app.
    const QuarnApi_t* pStore = GetQuarnApi();
    if (!pStore || !pStore->QuarnAPI_GetHQuarnUser ||
        !pStore->QuarnInternal_FindOrCreateUserInterface)
        return nullptr;
    // A user handle of zero means that there is no user to ask for, so the lookup is skipped and
    // the result is null.
    const QuarnUserHandle_t hUser = pStore->QuarnAPI_GetHQuarnUser();
    return hUser ? pStore->QuarnInternal_FindOrCreateUserInterface(hUser, k_pchUserContentInterface)
                 : nullptr;
}

// The interface is looked up here only to learn whether the store client answers; the pointer is
// not kept. Mode 1 edits an existing item, and any other value opens the dialog for an upload.
void ShowUploadDialog(int nMode) {
    if (!FindUserContentInterface()) {
        QMessageBox::warning(nullptr, TranslateControllerText("CraftyardUpload_Error"),
                             TranslateControllerText("CraftyardUpload_Error_QuarnClientNotFound"),
                             QMessageBox::Ok);
        return;
    }
    // One dialog serves both modes, so the mode is set on every call, or a dialog last used for
    // editing would stay in that mode. Raising and activating matter when it is already open
    // behind other windows.
    CQVRCraftyardUploadDialog* pDialog = CQVRCraftyardUploadDialog::Instance();
    pDialog->show();
    pDialog->SetEditMode(nMode == 1);
    pDialog->raise();
    pDialog->activateWindow();
}

} // namespace

// The client's path comes from the registry. Without an entry the call ends silently, while a
// failed start is logged.
void CQStatusPanelController::StartQuarnClient() {
    const std::string sClient =
        RegistryGetString("HKEY_CURRENT_USER\\Software\\Kestrum\\Quarn", "QuarnExe").value_or("");
    if (sClient.empty())
        return;
    std::string sError;
    if (!SpawnProcess(sClient, {}, {}, nullptr, &sError)) {
        LogInfo("[System] Failed to start the store client %s: %s\n", sClient.c_str(),
                sError.c_str());
        return;
    }
    // Reached only once the process was spawned, so a failed start is never marked as requested.
    CQVRController::Instance()->MarkQuarnStartRequested();
}

void CQStatusPanelController::OnBrowseCraftyardItemAction() {
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("quarn://url/QuarnCraftyardPage/%1").arg(k_unStoreApplicationId)));
}

void CQStatusPanelController::OnShowUploadCraftyardItemDialogAction() {
    ShowUploadDialog(0);
}

void CQStatusPanelController::OnShowEditCraftyardItemDialogAction() {
    ShowUploadDialog(1);
}

// Works in three steps: read what is needed to start the tools, ask the running scene application
// to quit, then start the tools. The order matters, because a property that can't be read returns
// before the person's running scene is touched.
void CQStatusPanelController::OnRunCraftyardToolsAction() {
    auto* pApplications = static_cast<vr::IVRApplications*>(
        vr::VR_GetGenericInterface(vr::IVRApplications_Version, nullptr));
    if (!pApplications) {
        LogInfo("No VRApplications!\n");
        return;
    }
    struct Property_t {
        vr::EVRApplicationProperty eProperty;
        const char* pchFailure;
        std::string sValue;
    };
    // The start below takes these by index: 0 is the program, 1 its arguments, 2 the working
    // directory. Reordering the rows would mix them up.
    Property_t properties[] = {
        {vr::VRApplicationProperty_BinaryPath_String,
         "Failed to retrieve binary path for Lumetra Craftyard Tools\n",
         {}},
        {vr::VRApplicationProperty_Arguments_String,
         "Failed to retrieve arguments for Lumetra Craftyard Tools\n",
         {}},
        {vr::VRApplicationProperty_WorkingDirectory_String,
         "Failed to retrieve working directory for Lumetra Craftyard Tools\n",
         {}},
    };
    for (Property_t& property : properties) {
        // Declared inside the loop, so each property starts from a zeroed buffer and can't pick up
        // the end of the one before.
        char rchValue[k_unPropertyBufferSize] = {};
        vr::EVRApplicationError eError = vr::VRApplicationError_None;
        pApplications->GetApplicationStringProperty(k_pchEnvironmentTools, property.eProperty,
                                                    rchValue, sizeof(rchValue), &eError);
        if (eError != vr::VRApplicationError_None) {
            LogInfo("%s", property.pchFailure);
            return;
        }
        property.sValue = rchValue;
    }
    auto* pCompositor =
        static_cast<vr::ISceneMixer*>(vr::VR_GetGenericInterface(vr::ISceneMixer_Version, nullptr));
    vr::IVRControlPanel* pControlPanel = vr::VRControlPanel();
    // Quitting the scene is optional: with either interface missing, or a process id of 0, the
    // tools are started all the same.
    if (pCompositor && pControlPanel) {
        if (const uint32_t unScenePid = pCompositor->GetSceneFocusProcessId())
            pControlPanel->QuitProcess(unScenePid);
    }
    std::string sError;
    // The arguments property is a single string rather than a list, hence the variant that takes
    // an argument string.
    if (!SpawnProcessWithArgString(properties[0].sValue, properties[1].sValue, properties[2].sValue,
                                   nullptr, &sError))
        LogInfo("Failed to start Lumetra Craftyard Tools from %s because %s\n",
                properties[0].sValue.c_str(), sError.c_str());
}

void CQStatusPanelController::OnViewCraftyardWikiAction() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(k_pchEnvironmentsHelpPage)));
}

void CQStatusPanelController::OnAboutToShowCraftyardMenu() {
    qDebug("CQStatusPanelController::OnAboutToShowCraftyardMenu");
    // Without the tools' application the entry could only log that it found no program to run.
    auto* pApplications = static_cast<vr::IVRApplications*>(
        vr::VR_GetGenericInterface(vr::IVRApplications_Version, nullptr));
    // Evaluated each time the menu opens, so tools installed or removed meanwhile show up
    // correctly. The entry is also hidden when the applications interface can't be had.
    if (QAction* pTools = GetMenuAction("MenuAction_Craftyard_RunTools"))
        pTools->setVisible(pApplications &&
                           pApplications->IsApplicationListed(k_pchEnvironmentTools));
}
