#include "hubctl/applicationcommands.h"

#include "hubctl/connection.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

IVRApplications* GetApplications() {
    return GetInterface<IVRApplications>(IVRApplications_Version, "applications");
}

} // namespace

Outcome AddManifest(const Options_t& options) {
    IVRApplications* pApplications = GetApplications();
    if (!pApplications)
        return -1;
    const std::string sPath = MakeAbsolutePath(options.sManifestPath, GetWorkingDirectory());
    const EVRApplicationError eError = pApplications->AddApplicationManifest(sPath.c_str());
    if (eError)
        printf("AddApplicationManifest failed with %s.\n", EVRApplicationErrorToString(eError));
    return eError ? -1 : 0;
}

Outcome DumpApplications(const Options_t&) {
    IVRApplications* pApplications = GetApplications();
    if (!pApplications)
        return 1;
    const uint32_t unCount = pApplications->GetApplicationRecordCount();
    printf("%u applications registered\n", unCount);
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex) {
        char key[k_unMaxApplicationKeyLength] = "", name[1024] = "", source[1024] = "";
        pApplications->GetApplicationKeyAtIndex(unIndex, key, sizeof(key));
        pApplications->GetApplicationStringProperty(key, VRApplicationProperty_Name_String, name,
                                                    sizeof(name));
        pApplications->GetApplicationStringProperty(key, VRApplicationProperty_Source_String,
                                                    source, sizeof(source));
        printf("%s : %s : %s\n", key, name, source);
    }
    return {};
}

Outcome RunPrelaunchCheck(const Options_t& options) {
    IVRApplications* pApplications = GetApplications();
    if (!pApplications)
        return 1;
    const char* pchKey = options.sPrelaunchKey.c_str();
    printf("PerformApplicationPrelaunchCheck( %s ) return %s\n", pchKey,
           EVRApplicationErrorToString(pApplications->PerformApplicationPrelaunchCheck(pchKey)));
    return {};
}

Outcome RunGameTheaterSample(const Options_t&) {
    constexpr const char* k_pchType = "vr/game_theater";
    IVRApplications* pApplications = GetApplications();
    char original[k_unMaxApplicationKeyLength] = "", own[k_unMaxApplicationKeyLength] = "";
    if (!pApplications ||
        !pApplications->GetDefaultApplicationForMimeType(k_pchType, original, sizeof(original))) {
        printf("Error reading default application\n");
        return 1;
    }
    printf("Current default %s handler is \"%s\"\n", k_pchType, original);

    if (const auto eError =
            pApplications->GetApplicationKeyForProcess(ProcessGetCurrentId(), own, sizeof(own))) {
        printf("Error getting own appkey, assuming quarn appkey: %s\n",
               EVRApplicationErrorToString(eError));
        SafeStrCopy(own, "quarn.app.1234");
    }
    printf("Setting %s handler to \"%s\"\n", k_pchType, own);
    const EVRApplicationError eSetError =
        pApplications->SetDefaultApplicationForMimeType(own, k_pchType);
    if (eSetError)
        printf("Error setting default application: %s\n", EVRApplicationErrorToString(eSetError));

    printf("Resetting %s handler to \"%s\"\n", k_pchType, original);
    pApplications->SetDefaultApplicationForMimeType(original, k_pchType);
    return eSetError ? Outcome(1) : Outcome();
}
