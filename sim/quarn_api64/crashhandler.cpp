// The store client's crash handler. It files no reports: dumps stay in "dumps" in the log folder.

#include "os/crashdump.h"
#include "outside/quarnapi.h"
#include "vrcore/files.h"
#include "vrcore/nodestroy.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <array>

namespace {

/// All that a dump needs is made ready beforehand, since a signal handler may not allocate.
struct CrashHandler_t {
    std::string sFolder = JoinPath(PathRegistry_GetLogPath(), "dumps");
    std::string sProgram = GetExecutableBaseName();
    std::string sVersion;
    std::string sBuild;
    std::array<char, 16384> comment{};
    QuarnPreMinidumpCallback_t pfnPreMinidump = nullptr;
    void* pContext = nullptr;
};

CrashHandler_t& GetHandler() {
    static CNoDestroy<CrashHandler_t> s_handler;
    return *s_handler;
}

void WriteDump(int nSignal, void* pSignalInfo) {
    const CrashHandler_t& handler = GetHandler();
    if (handler.pfnPreMinidump)
        handler.pfnPreMinidump(handler.pContext);
    static_cast<void>(
        os::WriteCrashDump(handler.sFolder.c_str(), {.svProgram = handler.sProgram,
                                                     .svBuild = handler.sBuild,
                                                     .svComment = handler.comment.data(),
                                                     .nSignal = nSignal,
                                                     .pSignalInfo = pSignalInfo}));
}

} // namespace

void QuarnAPI_UseBreakpadCrashHandler(const char* pchVersion, const char* pchBuildDate,
                                      const char* pchBuildTime, bool /*bFullMemoryDumps*/,
                                      void* pContext, QuarnPreMinidumpCallback_t pfnPreMinidump) {
    CrashHandler_t& handler = GetHandler();
    CreateDirectoryRecursive(StripFilename(handler.sFolder));
    handler.sVersion = FormatString("%s, built %s %s", pchVersion, pchBuildDate, pchBuildTime);
    handler.sBuild = handler.sVersion;
    handler.pContext = pContext;
    handler.pfnPreMinidump = pfnPreMinidump;
    os::InstallCrashHandler(WriteDump);
}

void QuarnAPI_SetBreakpadAppID(uint32_t unAppId) {
    GetHandler().sBuild =
        FormatString("%s, application %u", GetHandler().sVersion.c_str(), unAppId);
}

void QuarnAPI_SetMiniDumpComment(const char* pchComment) {
    SafeStrCopy(GetHandler().comment, EmptyIfNull(pchComment));
}

void QuarnAPI_WriteMiniDump(uint32_t unExceptionCode, void* pExceptionInfo,
                            uint32_t /*unBuildId*/) {
    WriteDump(static_cast<int>(unExceptionCode), pExceptionInfo);
}
