/*
 * Drives a headset through the LiquidVR library as a display hidden from the desktop. Opening
 * finds the display by its EDID vendor, opens it on the compositor's device, reads its mode and
 * starts a present thread; SetMode then makes the surfaces. Present queues a surface by its index,
 * and WaitForPresent waits for the thread. The process has one such thread, which works with plain
 * pointers to the display and the device, so it has to stop before they are released. After
 * Reopen, SetMode must run again before anything can be presented.
 */
#include "scenemixer/output/liquidvrdisplay.h"

#include "os/clock.h"
#include "os/display/displayadapter.h"
#include "scenemixer/output/rendercontext.h"
#include "scenemixer/passes/initfailure.h"
#include "vrcommon/displays/liquidvrdll.h"
#include "vrcommon/displays/liquidvrinterop.h"
#include "vrcommon/displays/vendorhelpers.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <cmath>

namespace LiquidVR {
namespace {

constexpr uint64_t k_ulRenderWaitLibrary = MakeVersion(1, 0, 4, 3);
constexpr uint64_t k_ulHighPriorityLibrary = MakeVersion(1, 0, 11, 0);
/// Drivers whose render wait does not work.
constexpr uint64_t k_brokenRenderWaitDrivers[] = {MakeVersion(16, 150, 2111, 0),
                                                  MakeVersion(16, 200, 1035, 1001)};
// Callers of GetInstalledDriverVersion must pass exactly this name to get a version.
constexpr std::string_view k_svDriverManufacturer = "Advanced Micro Devices, Inc.";
constexpr uint32_t k_unPresentWaitMs = 100;

/// The process's one; replaced by each opening of a display.
std::unique_ptr<CPresentThread>& g_pPresentThread = *new std::unique_ptr<CPresentThread>;

// Takes the parts from the highest 16 bits down: 0x001000C8040B03E9 becomes 16.200.1035.1001.
std::string FormatVersion(uint64_t ulVersion) {
    return FormatString("%u.%u.%u.%u", unsigned(ulVersion >> 48 & 0xFFFF),
                        unsigned(ulVersion >> 32 & 0xFFFF), unsigned(ulVersion >> 16 & 0xFFFF),
                        unsigned(ulVersion & 0xFFFF));
}

bool IsRenderWaitSupported() {
    if (LiquidVRDll::Get().GetFileVersion() < k_ulRenderWaitLibrary) {
        LogInfo("LiquidVR: RenderWait functionality not supported in this driver version.\n");
        return false;
    }
    // An unknown driver reads as 0, which is not on the list of broken ones, so the library's
    // version alone then decides.
    const uint64_t ulDriver = GetInstalledDriverVersion(k_svDriverManufacturer);
    LogInfo("LiquidVR: Driver version %s\n", FormatVersion(ulDriver).c_str());
    // Only exact matches are refused: 16.200.1035.1002 would count as working.
    if (std::ranges::find(k_brokenRenderWaitDrivers, ulDriver) !=
        std::end(k_brokenRenderWaitDrivers)) {
        LogInfo("LiquidVR: RenderWait functionality broken in this driver version.\n");
        return false;
    }
    return true;
}

/// "16.200.1035.1001"; 0 for anything else.
uint64_t ParseVersion(const std::string& sText) {
    unsigned parts[4] = {};
    // Fewer than four numbers, as in "16.200", give 0, the same value that stands for an unknown
    // driver.
    if (std::sscanf(sText.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]) != 4)
        return 0;
    return MakeVersion(uint16_t(parts[0]), uint16_t(parts[1]), uint16_t(parts[2]),
                       uint16_t(parts[3]));
}

} // namespace

// The lookup by vendor serves only to learn the display's id; the display manager then creates the
// object to be used from that id. On success the caller owns *ppDisplay and must release it.
bool CreateHiddenDisplay(uint32_t unEdidVendorId, IALVRDisplay** ppDisplay) {
    LiquidVRDll& dll = LiquidVRDll::Get();
    if (!dll.Load() || !dll.GetDisplayManager())
        return false;
    IALVRDisplay* pFound = dll.FindDisplay(unEdidVendorId, ALVRDisplayKind_Hidden);
    if (!pFound) {
        if (IALVRDisplay* pAny = dll.FindDisplay(unEdidVendorId, ALVRDisplayKind_All))
            pAny->Release();
        return false;
    }
    // The id is read before the release, after which pFound may no longer be used.
    const uint32_t unId = pFound->GetId();
    pFound->Release();
    // A result other than zero is a failure, here and in the other calls that return an
    // ALVR_RESULT.
    if (const ALVR_RESULT nResult = dll.GetDisplayManager()->CreateHiddenDisplay(unId, ppDisplay)) {
        LogInfo("Error: LiquidVR ALVRDisplay::CreateHiddenDisplay failed (%d)\n", nResult);
        return false;
    }
    return true;
}

// Opens the display on a LiquidVR device made from the Direct3D one, and starts the present thread
// for the pair. On success the caller owns *ppDevice. On failure *ppDevice is not written and the
// new device is released here, while the display remains the caller's to release.
bool OpenDisplay(gpu::IDevice* pD3DDevice, IALVRDisplay* pDisplay, IALVRDevice** ppDevice,
                 bool* pbRenderWaitSupported, DisplayMode_t* pMode) {
    IALVRDevice* pDevice = nullptr;
    if (!LiquidVR_CreateDeviceExD3D11(pD3DDevice, &pDevice))
        return false;
    if (const ALVR_RESULT nResult = pDisplay->Open(pDevice)) {
        LogInfo("Error: LiquidVR ALVRDisplay::Open failed (%d)\n", nResult);
        pDevice->Release();
        return false;
    }
    ALVRDisplayTiming_t timing{};
    if (const ALVR_RESULT nResult = pDisplay->GetDisplayMode(&timing)) {
        LogInfo("Error: LiquidVR ALVRDisplay::GetDisplayMode failed (%d)\n", nResult);
        pDevice->Release();
        return false;
    }
    // The refresh rate stays a fraction: pixels a second over pixels a frame, blanking included. A
    // clock of 148500 kHz with 2200 x 1125 pixels in total gives 148500000/2475000, which is 60
    // Hz.
    if (pMode) {
        *pMode = {.width = static_cast<int32_t>(timing.unHorizontalActive),
                  .height = static_cast<int32_t>(timing.unVerticalActive),
                  .refreshRateNumerator = static_cast<int32_t>(timing.unPixelClockKHz * 1000),
                  .refreshRateDenominator = static_cast<int32_t>(
                      (timing.unHorizontalActive + timing.unHorizontalBlanking) *
                      (timing.unVerticalActive + timing.unVerticalBlanking))};
    }

    // The earlier thread belongs to an earlier opening and must end before a new one takes its
    // place. It is stopped only now, so an opening that failed above leaves it running.
    StopPresentThread();
    const bool bRenderWaitSupported = IsRenderWaitSupported();
    // The thread gets plain pointers, so whoever releases the device or the display has to call
    // StopPresentThread first.
    g_pPresentThread = std::make_unique<CPresentThread>(pDevice, pDisplay, bRenderWaitSupported);
    g_pPresentThread->Start();
    *ppDevice = pDevice;
    if (pbRenderWaitSupported)
        *pbRenderWaitSupported = bRenderWaitSupported;
    return true;
}

// On success the caller owns the surface and must release it.
bool CreatePresentableSurface(IALVRDisplay* pDisplay, uint32_t unFormat, IALVRSurface** ppSurface) {
    const ALVRSurfaceDesc_t desc{.unFormat = unFormat, .unUsage = 5, .unApiSupport = 2};
    if (const ALVR_RESULT nResult = pDisplay->CreatePresentableSurface(&desc, ppSurface)) {
        LogInfo("Error: LiquidVR ALVRDisplay::CreatePresentableSurface failed (%d)\n", nResult);
        return false;
    }
    return true;
}

bool GetApiResource(IALVRSurface* pSurface, gpu::ITexture** ppTexture) {
    void* pResource = nullptr;
    if (const ALVR_RESULT nResult =
            pSurface->GetApiResource(ALVRResource_D3D11Texture, &pResource)) {
        LogInfo("Error: LiquidVR ALVRSurface::GetApiResource failed (%d)\n", nResult);
        // *ppTexture is left unwritten on failure, so the result has to be checked before it is
        // used.
        return false;
    }
    *ppTexture = static_cast<gpu::ITexture*>(pResource);
    return true;
}

gpu::CRef<gpu::IDevice> D3D11CreateDeviceHP3D(const gpu::DeviceDesc_t& desc) {
    LiquidVRDll& dll = LiquidVRDll::Get();
    if (!dll.Load() || !dll.GetDisplayManager() || dll.GetFileVersion() < k_ulHighPriorityLibrary)
        return nullptr;
    gpu::IDevice* pDevice = nullptr;
    if (const ALVR_RESULT nResult =
            dll.GetFactory()->CreateDeviceHP3D(desc.ulAdapterLuid.value_or(0), &pDevice)) {
        LogInfo("Error: LiquidVR D3D11CreateDeviceHP3D failed (%d)\n", nResult);
        return nullptr;
    }
    gpu::CRef<gpu::IDevice> pReferenced(pDevice);
    pDevice->Release(); // The reference that the library handed over is now pReferenced's.
    return pReferenced;
}

// Only hands the surface to the present thread. Without a thread, as after a release, it returns
// false.
bool Present(IALVRSurface* pSurface, bool bVSync, bool bRenderWait) {
    return g_pPresentThread && g_pPresentThread->Queue(pSurface, bVSync, bRenderWait);
}

bool WaitForPresent() {
    VR_TRACE_SCOPE("LiquidVR::WaitForPresent", nullptr);
    // False means either that there is no present thread or that its wait did not succeed within
    // the limit of 100 ms.
    return g_pPresentThread && g_pPresentThread->WaitForDone(k_unPresentWaitMs);
}

bool TakeDroppedPresent() {
    return g_pPresentThread && g_pPresentThread->TakeLatestDropped();
}

bool GetTimeSinceLastVsync(IALVRDisplay* pDisplay, float* pflSeconds, uint64_t* pulCounter) {
    VR_TRACE_SCOPE("LiquidVR::GetTimeSinceLastVsync", nullptr);
    ALVRVsyncInfo_t info{};
    if (const ALVR_RESULT nResult = pDisplay->GetVsyncInfo(&info)) {
        // A changed display is remembered in a flag of the library object, to be collected by
        // TakeDisplayChange; other failures leave no mark.
        if (nResult == ALVR_DISPLAY_CHANGED)
            LiquidVRDll::Get().DisplayChanged() = 1;
        return false;
    }
    const int64_t nNow = os::GetTicks();
    // The vsync's ticks have to come from the same clock as os::GetTicks. The result is a
    // millisecond more than the difference: 5 ms after the vsync it is 0.006.
    if (pflSeconds) {
        *pflSeconds = static_cast<float>(static_cast<uint64_t>(nNow) - info.ulVsyncTicks) /
                          os::k_nTicksPerSecond +
                      0.001f;
    }
    if (pulCounter)
        *pulCounter = info.ulVsyncCounter;
    return true;
}

bool TakeDisplayChange() {
    // Changing 1 to 0 in one atomic step gives each change to one caller only, and several
    // failures before the call count as one change. The expected value needs a variable because a
    // failed exchange writes to it.
    uint32_t unExpected = 1;
    return LiquidVRDll::Get().DisplayChanged().compare_exchange_strong(unExpected, 0);
}

// Destroys the thread object; without one it does nothing. The pointer itself is never freed, so
// nothing ends the thread at process exit unless this is called.
void StopPresentThread() {
    g_pPresentThread = nullptr;
}

/// The system knows one display driver per card, in the kernel; its maker is the card's.
uint64_t GetInstalledDriverVersion(std::string_view svManufacturer) {
    // Gives 0 unless an adapter is found, the caller asks for this maker and the description
    // begins with "amdgpu".
    const std::optional<os::DisplayAdapter_t> adapter = os::FindDisplayAdapter();
    const bool bOfMaker = adapter && svManufacturer == k_svDriverManufacturer &&
                          adapter->sDescription.starts_with("amdgpu");
    return bOfMaker ? ParseVersion(adapter->sDriverVersion) : 0;
}

} // namespace LiquidVR

// The object is owned from the start, so when opening fails its destructor releases whatever was
// acquired. Returns null then.
std::unique_ptr<IDirectModeDisplay> CLiquidVRDisplay::Open(const OutputSetup_t& setup,
                                                           int32_t nEdidVendorId) {
    std::unique_ptr<CLiquidVRDisplay> pDisplay(
        new CLiquidVRDisplay(setup.context.GetDevice(), static_cast<uint32_t>(nEdidVendorId)));
    if (!pDisplay->OpenDisplay())
        return nullptr;
    const DisplayMode_t& mode = pDisplay->m_mode;
    LogInfo("Creating liquidvr display\n");
    LogInfo("Using LiquidVR display mode %dx%d (%d/%d)", mode.width, mode.height,
            mode.refreshRateNumerator, mode.refreshRateDenominator);
    return pDisplay;
}

bool CLiquidVRDisplay::OpenDisplay() {
    if (!LiquidVR::CreateHiddenDisplay(m_unEdidVendorId, &m_pDisplay))
        return false;
    if (!LiquidVR::OpenDisplay(&m_device, m_pDisplay, &m_pDevice, &m_bRenderWaitSupported,
                               &m_mode)) {
        // The display is already held at this point but the device is not, so the shared release
        // handles both by skipping null pointers.
        ReleaseLiquidVRDisplay();
        LogInfo("Failed to create device for LiquidVR display in direct mode!\n");
        return false;
    }
    return true;
}

/// The present thread goes first: it uses the display and the device.
void CLiquidVRDisplay::ReleaseLiquidVRDisplay() {
    LiquidVR::StopPresentThread();
    // Surfaces go before the device and the display. Emptying the list and nulling the pointers
    // lets the destructor run this again after a failed opening or a failed SetMode.
    for (IALVRSurface* pSurface : std::exchange(m_surfaces, {}))
        pSurface->Release();
    if (m_pDevice)
        std::exchange(m_pDevice, nullptr)->Release();
    if (m_pDisplay)
        std::exchange(m_pDisplay, nullptr)->Release();
}

CLiquidVRDisplay::~CLiquidVRDisplay() {
    ReleaseLiquidVRDisplay();
}

// The surfaces are gone afterwards, so Present returns false until SetMode has made new ones.
bool CLiquidVRDisplay::Reopen() {
    ReleaseLiquidVRDisplay();
    return OpenDisplay();
}

vr::EVRInitError CLiquidVRDisplay::GetModes(std::vector<DisplayMode_t>& modes) {
    // The mode read at opening is the only one on offer.
    modes.push_back(m_mode);
    return vr::VRInitError_None;
}

vr::EVRInitError CLiquidVRDisplay::SetMode(const DisplayMode_t& mode,
                                           Configuration_t& configuration) {
    // Surfaces are made once for each opening, so another mode needs Reopen first.
    if (!m_surfaces.empty())
        return vr::VRInitError_Compositor_DisplayModeNotSupported;
    const uint32_t unFormat = static_cast<uint32_t>(gpu::EFormat::B8G8R8A8_UNorm);
    LogInfo("LiquidVR: Format=%d", unFormat);
    // The loop stops at the first failure, and a shorter set is still accepted if it has at least
    // k_unFewestSurfaces textures.
    for (uint32_t unSurface = 0; unSurface < k_unSurfaceCount; ++unSurface) {
        IALVRSurface* pSurface = nullptr;
        gpu::ITexture* pTexture = nullptr;
        if (!LiquidVR::CreatePresentableSurface(m_pDisplay, unFormat, &pSurface))
            break;
        // Stored before its texture is fetched, so that the surface is released with the others
        // even if that fetch fails.
        m_surfaces.push_back(pSurface);
        if (!LiquidVR::GetApiResource(pSurface, &pTexture))
            break;
        configuration.surfaces.emplace_back(pTexture);
    }
    if (configuration.surfaces.size() < k_unFewestSurfaces) {
        // The textures are let go before the surfaces and the device behind them.
        configuration.surfaces.clear();
        ReleaseLiquidVRDisplay();
        return FailInit(vr::VRInitError_Compositor_FailedToCreateRenderTarget,
                        "Failed to create render targets for LiquidVR display in direct mode!\n");
    }
    // Only those that have a texture are presented.
    if (m_surfaces.size() > configuration.surfaces.size()) {
        // One removal is enough, because the loop ends at the first surface without a texture: 3
        // surfaces with 2 textures become 2 and 2. Both lists then share their indices, which
        // Present relies on.
        m_surfaces.back()->Release();
        m_surfaces.pop_back();
    }
    // Nothing is switched here: the one mode that GetModes offers is the one the display already
    // runs.
    configuration.mode = mode;
    return vr::VRInitError_None;
}

void CLiquidVRDisplay::GetTraits(OutputTraits_t& traits) const {
    traits.bAsyncReprojection = true;
    traits.bRenderWait = m_bRenderWaitSupported;
    traits.bMotionSmoothing = IsLiquidVRMotionSmoothingSupported();
    // Set even where smoothing is unsupported; InitMotionSmoothing checks bMotionSmoothing before
    // it reads this.
    traits.eMotionEstimation = MotionEstimationAPI_LiquidVR;
}

bool CLiquidVRDisplay::Present(uint32_t unSurface, const OutputFrame_t& frame) {
    const PresentParams_t& params = frame.params;
    // RenderWait_None presents without vsync or wait, RenderWait_Wait asks for both, and any other
    // value asks for vsync alone. A released display or an index past the surfaces gives false.
    return m_pDisplay && unSurface < m_surfaces.size() &&
           LiquidVR::Present(m_surfaces[unSurface], params.eRenderWait != RenderWait_None,
                             params.eRenderWait == RenderWait_Wait);
}

/// The present thread frees a frame's slot once the frame is on the panel.
bool CLiquidVRDisplay::WaitForPresent() {
    if (LiquidVR::WaitForPresent())
        return true;
    EtwWriteString("[Compositor] LiquidVR::WaitForPresent failed!");
    return false;
}

bool CLiquidVRDisplay::PublishVsync() {
    float flSeconds = 0.0f;
    uint64_t ulCounter = 0;
    // Nothing is reported on failure, so other processes keep counting from the last vsync they
    // were given.
    if (!m_pDisplay || !LiquidVR::GetTimeSinceLastVsync(m_pDisplay, &flSeconds, &ulCounter))
        return false;
    ReportVsync(flSeconds, ulCounter);
    return true;
}
