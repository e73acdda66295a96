// The build's client library without its overlay interface: every version of "IVROverlay" is
// refused with the error that a library which never had it gives, in every form in which it can
// be asked for. Everything else goes to the real library, which connects, starts the system's
// programs and serves the other interfaces as it always does.

#include "os/library.h"
#include "tandril/appcorecore.h"

#include <optional>
#include <string_view>

using namespace vr;

namespace {

constexpr std::string_view k_svFunctionTablePrefix = "FnTable:";
constexpr std::string_view k_svOverlayFamily = "IVROverlay_";

bool IsOverlayInterface(const char* pchVersion) {
    std::string_view svVersion = pchVersion ? pchVersion : "";
    if (svVersion.starts_with(k_svFunctionTablePrefix))
        svVersion.remove_prefix(k_svFunctionTablePrefix.size());
    return svVersion.starts_with(k_svOverlayFamily);
}

class CCoreWithoutOverlay final : public IAppCoreCore {
public:
    explicit CCoreWithoutOverlay(IAppCoreCore& real) : m_real(real) {}

    EVRInitError Init(EVRApplicationType eType, const char* pchStartupInfo) override {
        return m_real.Init(eType, pchStartupInfo);
    }
    void Cleanup() override { m_real.Cleanup(); }

    EVRInitError IsInterfaceVersionValid(const char* pchVersion) override {
        return IsOverlayInterface(pchVersion) ? VRInitError_Init_InterfaceNotFound
                                              : m_real.IsInterfaceVersionValid(pchVersion);
    }

    void* GetGenericInterface(const char* pchVersion, EVRInitError* peError) override {
        if (!IsOverlayInterface(pchVersion))
            return m_real.GetGenericInterface(pchVersion, peError);
        if (peError)
            *peError = VRInitError_Init_InterfaceNotFound;
        return nullptr;
    }

    bool IsHmdPresent() override { return m_real.IsHmdPresent(); }
    const char* GetInitErrorText(EVRInitError eError) override {
        return m_real.GetInitErrorText(eError);
    }
    const char* GetInitErrorSymbol(EVRInitError eError) override {
        return m_real.GetInitErrorSymbol(eError);
    }

private:
    IAppCoreCore& m_real;
};

using Factory_t = void*(const char* pchVersion, int* pnError);

/// The real library's root. That library stays loaded until the process ends, since its threads
/// may outlive a disconnection.
IAppCoreCore* RealCore() {
    static IAppCoreCore* const s_pCore = []() -> IAppCoreCore* {
        std::optional<os::CLibrary> library = os::CLibrary::Load(CLIENT_LIBRARY_PATH);
        Factory_t* pfnFactory = nullptr;
        if (!library || !library->Bind("AppCoreCoreFactory", pfnFactory))
            return nullptr;
        library->Leak();
        return static_cast<IAppCoreCore*>(pfnFactory(IAppCoreCore_Version, nullptr));
    }();
    return s_pCore;
}

} // namespace

extern "C" [[gnu::visibility("default")]] void* AppCoreCoreFactory(const char* pchVersion,
                                                                   int* pnError) {
    IAppCoreCore* pReal = RealCore();
    if (!pReal || std::string_view(pchVersion ? pchVersion : "") != IAppCoreCore_Version) {
        if (pnError)
            *pnError = VRInitError_Init_InterfaceNotFound;
        return nullptr;
    }
    static CCoreWithoutOverlay s_core(*pReal);
    return &s_core;
}
