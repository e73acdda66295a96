/*
 * Owns the device and the encoder over the headset's life. Activate lists the GPUs, activates the
 * base class, creates the device and then the encoder for the adapter's vendor, and publishes the
 * encoder only once it is initialized. After that, code outside the present thread reaches it
 * through UseEncoder, which picks the present mutex or the atomic pointer by the calling thread.
 * Deactivate deletes the encoder but keeps the device, which goes with the destructor or is
 * replaced by the next Activate.
 */
#include "tethra/driver_tethra/video/trlhmddriverd3d11.h"

#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/video/videomaker1enc.h"
#include "tethra/driver_tethra/video/videomaker2enc.h"

#include "outside/nvapi.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/displays/nvapiloader.h"

namespace {

constexpr char k_pchSection[] = "driver_tethra";
constexpr uint32_t k_unCompositorProcess = 2;

struct ArchitectureLimit_t {
    uint32_t unBelow; ///< Architectures below this one...
    int32_t nWidth;   ///< ...encode at most this wide.
};
// Must stay in ascending order, since the first entry above the architecture wins: 0x140 is not
// below 0x130 but is below 0x160, so it gets 1024. From 0x170 on no entry matches and the newest
// width applies.
constexpr std::array<ArchitectureLimit_t, 3> k_architectureLimits{{
    {0x130, 832},
    {0x160, 1024},
    {0x170, 1280},
}};
constexpr int32_t k_nNewestArchitectureWidth = 1344;
/// Older GPUs encode frames of at most this width.
constexpr uint32_t k_unNarrowFramesBelow = 0x160;
constexpr int32_t k_nNarrowFrameWidth = 1024;

} // namespace

// The two callbacks pass each swap texture on to the base class as m_swapSets adds or removes it.
// The surface is registered in the body, when all members exist, because the base class may call
// it from then on.
TRLHMDDriverD3D11::TRLHMDDriverD3D11(ITRLDeviceSession& session)
    : TRLHMDDriver(session), m_passes([&] {
          const std::string sFolder = session.ResourceFullPath("{tethra}");
          TRLLogMessage(false, "TRLHMDDriverD3D11::TRLHMDDriverD3D11() %s\n", sFolder.c_str());
          return sFolder;
      }()),
      m_swapSets(
          [this](const TRLSwapTextureEntry_t& entry) { AddSwapTexture(entry.ulHandle, entry); },
          [this](vr::SharedTextureHandle_t ulHandle) { RemoveSwapTexture(ulHandle); }) {
    SetEncodeSurface(this);
}

// The swap sets are cleared while the base class still exists for their remove callback. The
// atomic pointer is nulled before the encoder is deleted, and the device reference is dropped
// after the textures, passes and encoder that were made with it.
TRLHMDDriverD3D11::~TRLHMDDriverD3D11() {
    {
        const std::scoped_lock lock(PresentMutex());
        m_swapSets.Clear();
        m_pSyncTexture = nullptr;
        m_passes.Release();
        m_pLiveEncoder = nullptr;
        m_pVideoEnc.reset();
    }
    SetEncodeSurface(nullptr);
    m_pDevice = nullptr;
}

void TRLHMDDriverD3D11::EnumeratePhysicalGpus() {
    // Zeroed first, so that after a failure the count is 0, PeriodicGpuTask does nothing and
    // ClampEncodeWidthForGpu returns false.
    m_unPhysicalGpus = 0;
    const auto pfnEnumerate =
        NvAPI_Entry<NvAPI_EnumPhysicalGpus_t>(NvAPIInterface_EnumPhysicalGpus);
    if (!pfnEnumerate)
        return;
    uint32_t unCount = 0;
    const NvAPI_Status nStatus = pfnEnumerate(m_physicalGpus.data(), &unCount);
    if (nStatus != NvAPI_Ok) {
        TRLLogMessage(false, "NvAPI_EnumPhysicalGPUs() returned %d\n", nStatus);
        return;
    }
    // Keeps later loops inside the handle array, whatever count was reported.
    m_unPhysicalGpus = std::min<uint32_t>(unCount, static_cast<uint32_t>(m_physicalGpus.size()));
}

void TRLHMDDriverD3D11::DeclareCompositorProcess() {
    const auto pfnDeclare =
        NvAPI_Entry<NvAPI_DeclareVRProcessType_t>(NvAPIInterface_DeclareVRProcessType);
    const auto pfnHint =
        NvAPI_Entry<NvAPI_CreateLowLatencyDeviceHint_t>(NvAPIInterface_CreateLowLatencyDeviceHint);
    // Either both calls are made or neither. Activate runs this before it creates the device.
    if (!pfnDeclare || !pfnHint)
        return;
    TRLLogMessage(false,
                  "Setting up context with "
                  "NvAPI_D3D1x_DeclareVRProcessType(NVAPI_VR_PROCESS_COMPOSITOR) = %d\n",
                  pfnDeclare(k_unCompositorProcess));
    TRLLogMessage(false, "Setting up context with NvAPI_D3D1x_CreateLowLatencyDeviceHint() = %d\n",
                  pfnHint(1));
}

void TRLHMDDriverD3D11::WriteAdapterProperties(const gpu::AdapterDesc_t& adapter) {
    vr::IVRProperties& rawProperties = m_session.Properties();
    // Index 0 is always the headset's in OpenVR.
    const vr::PropertyContainerHandle_t ulHeadset = rawProperties.DeviceIndexToPropertyContainer(0);
    const vr::CPropertyAccessor properties(&rawProperties);
    properties.Set(ulHeadset, vr::Prop_GraphicsAdapterLuid_Uint64, adapter.ulLuid);
    properties.Set(ulHeadset, vr::Prop_IsStreamingHmd_Bool, true);
    properties.Set(ulHeadset, vr::Prop_Hmd_AllowsClientToControlTextureIndex, true);
}

// Null makes Activate fail with k_eNoEncoder. The second maker's encoder needs its setting to be
// readable and true; otherwise that adapter too ends at the log line for unsupported ones.
std::unique_ptr<videoenc> TRLHMDDriverD3D11::MakeEncoder(const gpu::AdapterDesc_t& adapter) {
    if (adapter.unVendorId == k_unFirstMakerVendorId)
        return std::make_unique<videomaker1enc>(static_cast<ITRLEncoderHeadset&>(*this));
    if (adapter.unVendorId == k_unSecondMakerVendorId) {
        vr::EVRSettingsError eError = vr::VRSettingsError_None;
        if (m_session.Settings().GetBool(k_pchSection, "enableAmfEncoder", &eError) &&
            eError == vr::VRSettingsError_None)
            return std::make_unique<videomaker2enc>(static_cast<ITRLEncoderHeadset&>(*this));
    }
    TRLLogMessage(false, "Adapter is not supported by tethra (vendor ID %d).\n",
                  static_cast<int>(adapter.unVendorId));
    return nullptr;
}

vr::EVRInitError TRLHMDDriverD3D11::Activate(vr::TrackedDeviceIndex_t unObjectId) {
    EnumeratePhysicalGpus();
    // Any value but 0 is an error, and at this point no device or encoder has been made that would
    // need undoing.
    if (const vr::EVRInitError eError = TRLHMDDriver::Activate(unObjectId))
        return eError;
    DeclareCompositorProcess();

    gpu::EResult eResult{};
    m_pDevice = gpu::CreateDevice({}, &eResult);
    TRLLogMessage(false, "TRLHMDDriverD3D11::Activate() D3D11CreateDevice(...) = %d\n",
                  static_cast<int>(eResult));
    if (!m_pDevice) {
        TRLLogMessage(false, "FAILED to Activate DirectX 11 Device.\n");
        return k_eNoDevice;
    }
    const gpu::AdapterDesc_t adapter = m_pDevice->GetAdapter();
    WriteAdapterProperties(adapter);
    // The encoder's threads share the device: its context is used under its mutex.
    std::unique_ptr<videoenc> pEncoder = MakeEncoder(adapter);
    if (!pEncoder || !pEncoder->Initialize(0, m_pDevice.Get(), &m_pDevice->GetImmediateContext())) {
        // The encoder was given the device and its context, so it is deleted before the device is
        // let go.
        pEncoder.reset();
        m_pDevice = nullptr;
        return k_eNoEncoder;
    }
    // Only this encoder type has a choice of output format. Ten bits need both the headset's wish
    // and the encoder's support, and the format is set before other threads can see the encoder.
    if (auto* pNvEnc = dynamic_cast<videomaker1enc*>(pEncoder.get()))
        pNvEnc->SetOutputFormat(Uses10Bit() && pNvEnc->Supports10Bit());
    {
        const std::scoped_lock lock(PresentMutex());
        m_pVideoEnc = std::move(pEncoder);
        // Set last, when the encoder is ready for use by its own threads.
        m_pLiveEncoder = m_pVideoEnc.get();
    }
    ApplyEncodeWidthLimits();
    UpdateStreamFormat();
    return vr::VRInitError_None;
}

void TRLHMDDriverD3D11::Deactivate() {
    TRLHMDDriver::Deactivate();
    // The compositor's present thread may still be drawing or submitting a frame with it.
    const std::scoped_lock lock(PresentMutex());
    // Cleared before the deletion, so an encoder thread that asks from now on finds null instead
    // of a pointer to a deleted object.
    m_pLiveEncoder = nullptr;
    m_pVideoEnc.reset();
}

// Runs use at most once, and not at all when there is no encoder, without telling the caller.
// Results that use would set therefore need a sensible value beforehand, and the reference must
// not be kept after the call.
template <class Use>
void TRLHMDDriverD3D11::UseEncoder(const Use& use) {
    // The encoder's own threads reach it without the present mutex: the present thread may be
    // waiting for them under it, as it does for a free slot or for their stop at a stream reset,
    // and the encoder outlives its threads.
    if (videoenc::IsEncoderThread()) {
        // Read once into a local, so the test and the call see the same pointer even if it is
        // cleared in between.
        if (videoenc* const pEncoder = m_pLiveEncoder)
            use(*pEncoder);
        return;
    }
    const std::scoped_lock lock(PresentMutex());
    if (m_pVideoEnc)
        use(*m_pVideoEnc);
}

void TRLHMDDriverD3D11::WithHeadsetEncoder(const std::function<void(ITRLHeadsetEncoder&)>& use) {
    UseEncoder([&](videoenc& encoder) { use(encoder); });
}

void TRLHMDDriverD3D11::WithVideoEncoder(const std::function<void(ITRLVideoEncoder&)>& use) {
    UseEncoder([&](videoenc& encoder) { use(encoder); });
}

// Only ever lowers nWidth, and judges by the first GPU alone. False means that the architecture is
// unknown and nothing was changed. For example, a width of 2000 on architecture 0x150 becomes
// 1024, and the encoder's own maximum is cut to 1024 as well.
bool TRLHMDDriverD3D11::ClampEncodeWidthForGpu(int32_t& nWidth) {
    const auto pfnArchitecture =
        NvAPI_Entry<NvAPI_GetGpuArchitecture_t>(NvAPIInterface_GetGpuArchitecture);
    if (m_unPhysicalGpus == 0 || !pfnArchitecture)
        return false;
    // NVAPI checks the version field of its structures, so it must be filled in before the call.
    NvAPIGpuArchitecture_t architecture{.unVersion = k_unNvAPIGpuArchitectureVersion,
                                        .unArchitecture = 0,
                                        .unImplementation = 0,
                                        .unRevision = 0};
    if (pfnArchitecture(m_physicalGpus[0], &architecture) != NvAPI_Ok)
        return false;
    const uint32_t unArchitecture = architecture.unArchitecture;
    TRLLogMessage(false, "Received GPU Architecture %d\n", static_cast<int>(unArchitecture));
    int32_t nLimit = k_nNewestArchitectureWidth;
    for (const ArchitectureLimit_t& limit : k_architectureLimits) {
        if (unArchitecture < limit.unBelow) {
            nLimit = limit.nWidth;
            break;
        }
    }
    nWidth = std::min(nWidth, nLimit);
    UseEncoder([&](videoenc& encoder) {
        // The encoder's maximum is lowered first, so that the minimum taken below already sees it.
        // Without an encoder only the table's limit applies, and the result is still true.
        if (unArchitecture < k_unNarrowFramesBelow)
            encoder.SetMaxSize(std::min(encoder.GetMaxWidth(), k_nNarrowFrameWidth),
                               encoder.GetMaxHeight());
        nWidth = std::min(nWidth, encoder.GetMaxWidth());
    });
    return true;
}

int32_t TRLHMDDriverD3D11::PeriodicGpuTask() {
    const auto pfnTask = NvAPI_Entry<NvAPI_PeriodicGpuTask_t>(NvAPIInterface_PeriodicGpuTask);
    int32_t nResult = 0;
    // The entry point is tested in the condition, so without it, or without GPUs, the loop is
    // skipped and 0 is returned.
    for (uint32_t unGpu = 0; pfnTask && unGpu < m_unPhysicalGpus; ++unGpu) {
        NvAPIPeriodicTask_t task{
            .unVersion = k_unNvAPIPeriodicTaskVersion, .unFirst = 2, .unSecond = 2};
        nResult = pfnTask(m_physicalGpus[unGpu], &task);
    }
    return nResult;
}
