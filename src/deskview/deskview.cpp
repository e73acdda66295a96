#include "deskview/deskview.h"

#include "deskview/desktopmanagerthread.h"
#include "deskview/xdisplay.h"

#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"

namespace {

// The connection on which Init found the extensions, kept while the library is loaded as the
// system libraries that capture needs would be, and closed when it is unloaded.
std::unique_ptr<CXDisplay> g_pCheckedDisplay;

bool CheckDisplay() {
    if (g_pCheckedDisplay)
        return true;
    std::string sError;
    g_pCheckedDisplay = CXDisplay::Open(&sError);
    if (!g_pCheckedDisplay) {
        LogWithLevel(LogLevel_Error, "Desktop capture is not available: %s\n", sError.c_str());
        return false;
    }
    return true;
}

} // namespace

CDeskView::~CDeskView() {
    Shutdown();
    // Closed here, while the rest of the library is still whole.
    g_pCheckedDisplay.reset();
    m_pLogRegistration.reset();
}

bool CDeskView::Init(LogCallback_t logCallback) {
    if (!CheckDisplay())
        return false;
    InitInterfaceContext(
        [](const char* pchVersion) { return vr::VR_GetGenericInterface(pchVersion, nullptr); },
        true);
    if (logCallback) {
        m_pLogRegistration = std::make_unique<CLogListenerRegistration>();
        m_pLogRegistration->SetCallback(std::move(logCallback), nullptr);
    }
    if (m_pManagerThread)
        return true;
    m_pManagerThread = std::make_unique<CDesktopManagerThread>();
    if (!m_pManagerThread->Start()) {
        m_pManagerThread.reset();
        return false;
    }
    return true;
}

void CDeskView::Shutdown() {
    if (!m_pManagerThread)
        return;
    m_pManagerThread->RequestShutdown();
    m_pManagerThread->Join();
    m_pManagerThread->DestroyPointerOverlay();
    m_pManagerThread->GetMailbox().Unregister();
    m_pManagerThread.reset();
}

void CDeskView::OnDeviceChange() {
    if (m_pManagerThread)
        m_pManagerThread->SetDeviceChanged();
}

void CDeskView::OnRawMouseMove(int32_t, int32_t) {
    if (m_pManagerThread)
        m_pManagerThread->SetRawMouseMoved();
}

void CDeskView::EnableRawMouseChecks() {
    if (m_pManagerThread)
        m_pManagerThread->EnableRawMouseChecks();
}

bool CDeskView::IsInjectedInput(uint32_t unExtraInformation) {
    return unExtraInformation == kInjectedInputMark;
}

// The one symbol that the library exports.
extern "C" __attribute__((visibility("default"))) IDeskView* GetDeskViewImpl() {
    static CDeskView s_deskView;
    return &s_deskView;
}
