#include "vrcore/crashreporting.h"

#include "os/crashdump.h"
#include "os/fixedtext.h"
#include "outside/quarnapi.h"
#include "vrcore/assert.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/logbuffer.h"
#include "vrcore/nodestroy.h"
#include "vrcore/processlog.h"
#include "vrcore/strings.h"
#include "vrcore/version.h"

#include <array>
#include <cstdio>

namespace {

struct CrashState_t {
    std::atomic<const QuarnApi_t*> pApi = nullptr; ///< Set last, once all is ready.
    CrashCallback_t callback;

    std::recursive_mutex requestMutex; ///< Recursive for a crash in the middle of a request.
    std::atomic<bool> bFatal = true;
    std::atomic<bool> bWritingRequestedDump = false;
    std::array<char, 16384> comment;
};

CrashState_t& GetState() {
    static CNoDestroy<CrashState_t> s_state;
    return *s_state;
}

void SetMiniDumpCommentWithLog(const char* pchComment) {
    CrashState_t& state = GetState();
    if (state.bWritingRequestedDump)
        return;

    auto& buffer = state.comment;
    size_t unLength =
        std::string_view(pchComment).copy(buffer.data(), buffer.size() - sizeof("\n"));
    buffer[unLength++] = '\n';
    buffer[unLength] = '\0';
    GetLogBuffer()->CopyNewestText(&buffer[unLength], buffer.size() - unLength);
    state.pApi.load()->QuarnAPI_SetMiniDumpComment(buffer.data());
}

void PreMinidumpCallback(void* /*pContext*/) {
    CrashState_t& state = GetState();
    if (!state.pApi)
        return;
    if (state.callback)
        state.callback(state.bFatal);
    SetMiniDumpCommentWithLog("");
}

void RequestDump(const char* pchComment, uint32_t unCode, void* pExceptionInfo, bool bFatal) {
    CrashState_t& state = GetState();
    const QuarnApi_t* pApi = state.pApi;
    if (!pApi)
        return;
    if (IsDebuggerAttached()) {
        LogInfo("!! refusing to trigger minidump with debugger attached\n");
        return;
    }

    std::scoped_lock lock(state.requestMutex);
    if (state.bWritingRequestedDump && unCode == 0)
        return; // The crash callback has asserted.
    state.bFatal = bFatal;
    SetMiniDumpCommentWithLog(EmptyIfNull(pchComment));
    state.bWritingRequestedDump = true;
    pApi->QuarnAPI_WriteMiniDump(unCode, pExceptionInfo, 0);
    pApi->QuarnAPI_SetMiniDumpComment(nullptr);
    state.bWritingRequestedDump = false;
    state.bFatal = true;
}

void CrashExceptionFilter(int nSignal, void* pSignalInfo) {
    WriteExceptionMiniDump(nSignal, pSignalInfo);
}

} // namespace

bool IsCrashReportingDisabled() {
    static const bool s_bDisabled =
        IsDebuggerAttached() ||
        StringToUint64(GetEnvironmentVariableAsString("LUMETRA_DISABLE_CRASH_REPORTING")) != 0;
    return s_bDisabled;
}

void InitCrashReporting(CrashCallback_t callback) {
    CrashState_t& state = GetState();
    if (IsCrashReportingDisabled() || state.pApi)
        return;

    const uint32_t unAppId = SetRuntimeAppIdEnvironment();
    const QuarnApi_t* pApi = GetQuarnApi();
    if (!pApi) {
        VR_ASSERT_FAILED(
            "Cannot initialize crash handling in a project without the Quarn API available");
        return;
    }

    GetLogBuffer(); // From here on it keeps the lines that a dump will want.
    pApi->QuarnAPI_UseBreakpadCrashHandler(GetRuntimeVersionString().c_str(), __DATE__, __TIME__,
                                           false, nullptr, PreMinidumpCallback);
    pApi->QuarnAPI_SetBreakpadAppID(unAppId);
    state.callback = std::move(callback);
    state.pApi = pApi;
}

bool InstallUnhandledExceptionFilter() {
    return !IsCrashReportingDisabled() && os::InstallCrashHandler(CrashExceptionFilter);
}

int RunWithCrashHandler(const std::function<int()>& body) {
    if (IsCrashReportingDisabled())
        return body();
    InstallUnhandledExceptionFilter();
    try {
        return body();
    } catch (const std::exception& exception) {
        WriteMiniDump(exception.what(), true);
        std::_Exit(1);
    }
}

void WriteMiniDump(const char* pchComment, bool bFatal) {
    RequestDump(pchComment, 0, nullptr, bFatal);
}

void WriteAssertMiniDump(const char* pchComment, bool bFatal) {
    WriteMiniDump(pchComment, bFatal);
}

void WriteExceptionMiniDump(uint32_t unExceptionCode, void* pExceptionInfo) {
    if (!GetState().pApi)
        return;
    RequestDump("", unExceptionCode, pExceptionInfo, true);
    // Inside the signal handler, maybe on a thread that crashed holding the log's lock.
    os::CFixedText message;
    message.Add("Exception ").AddNumber(unExceptionCode, 16, 8);
    GetProcessLog()->LogFromSignalHandler(LogLevel_Info, message.View());
}
