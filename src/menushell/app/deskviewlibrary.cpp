/*
 * Loads the chosen capture library, gets its implementation object through one exported function
 * and initializes it with a log callback. Each step needs the one before it, and a failure is
 * logged and ends Load with false.
 */
#include "menushell/app/deskviewlibrary.h"

#include "os/names.h"
#include "os/process.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

namespace {

/// The usual search first, so that LD_LIBRARY_PATH can put another build in its place, then the
/// program's own folder.
std::optional<os::CLibrary> LoadByName(const char* pchName) {
    const std::string sFileName = os::MapPlatformName(std::string(pchName) + ".dll");
    if (auto library = os::CLibrary::Load(sFileName))
        return library;
    // Reached only when the usual search found nothing.
    return os::CLibrary::Load(JoinPath(StripFilename(os::GetExecutablePath()), sFileName));
}

void ForwardLibraryLog(ELogLevel eLevel, const char* pchMessage, void*) {
    // The message is passed as an argument, so percent signs in it are not read as format
    // directives.
    LogWithLevel(eLevel, "%s", pchMessage);
}

} // namespace

const char* CDeskViewLibrary::ChooseName(bool bWindowCapture) {
    return bWindowCapture ? "deskview_graphics_capture" : "deskview";
}

bool CDeskViewLibrary::Load(const char* pchName) {
    // Held in the member, because the object returned below runs code from this library.
    m_library = LoadByName(pchName);
    if (!m_library) {
        LogWithLevel(LogLevel_Error, "Unable to load deskview. Exiting.\n");
        return false;
    }
    GetDeskViewImplFn_t pfnGetDeskViewImpl = nullptr;
    if (!m_library->Bind(k_pchGetDeskViewImplName, pfnGetDeskViewImpl)) {
        LogWithLevel(LogLevel_Error, "Unable to find deskview implementation. Exiting.\n");
        return false;
    }
    IDeskView* pDeskView = pfnGetDeskViewImpl();
    if (!pDeskView) {
        LogWithLevel(LogLevel_Error, "Failed to load deskview implementation. Exiting.\n");
        return false;
    }
    m_pDeskView = pDeskView;
    if (!m_pDeskView->Init(ForwardLibraryLog)) {
        LogWithLevel(LogLevel_Error, "Failed to initialize deskview. Exiting.\n");
        return false;
    }
    return true;
}
