#include "driver_null/simulatedpanel.h"

#include "os/environment.h"
#include "outside/outsidelibrary.h"
#include "rtpanel/panel/panelcapture.h"
#include "vrcommon/images/png.h"
#include "vrcore/strings.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

/// The server waits a second for the response to a debug request.
constexpr os::Duration k_pictureTimeout = 700ms;

PanelDescription_t Describe(const SimulatorSettings_t& settings) {
    PanelDescription_t description{.eLink = EPanelLink::Driver,
                                   .nEdidVendorId = CSimulatedPanel::k_nEdidVendorId,
                                   .unWidth = settings.unDisplayWidth,
                                   .unHeight = settings.unDisplayHeight};
    std::ranges::copy(k_refreshRates, description.rates.begin());
    if (settings.eOutput == EOutput::Panel)
        description.eLink = EPanelLink::DirectMode;
    else if (settings.eOutput == EOutput::Window)
        description.eLink = EPanelLink::Desktop;
    return description;
}

std::string SavePicture(CArguments& arguments) {
    const std::string sPath = arguments.TakeRest();
    const std::optional<PanelPicture_t> picture = CapturePanel(k_pictureTimeout);
    if (!picture)
        throw CRequestError("the panel shows no picture");
    const Image_t& image = picture->image;
    if (!WritePngFile(sPath, image.unWidth, image.unHeight, Image_t::k_unPixelSize,
                      image.pixels.data()))
        throw CRequestError("cannot write " + sPath);
    return "vsync=" + Uint64ToString(picture->ulVsync);
}

} // namespace

std::unique_ptr<CSimulatedPanel> CSimulatedPanel::Create(const vr::DriverServices_t& services,
                                                         const SimulatorSettings_t& settings) {
    std::unique_ptr<CSimulatedPanel> pPanel(new CSimulatedPanel(services));
    const PanelDescription_t description = Describe(settings);
    pPanel->m_pConnector = CPanelConnector::PlugIn(description, settings.unRefreshRate);
    if (!pPanel->m_pConnector) {
        services.pLog->Log("Cannot plug the panel in\n");
        return nullptr;
    }
    if (description.eLink == EPanelLink::Driver && !pPanel->LoadOutput(settings.eOutput))
        return nullptr;
    if (description.eLink != EPanelLink::Desktop && settings.bShowPanel)
        pPanel->StartViewer();
    return pPanel;
}

CSimulatedPanel::~CSimulatedPanel() {
    if (m_viewer && m_viewer->Signal(os::ESignal::Terminate))
        m_viewer->WaitForExit(1s);
}

void* CSimulatedPanel::GetComponent(const char* pchVersion) const {
    return m_pOutput ? m_pOutput->GetComponent(pchVersion) : nullptr;
}

uint64_t CSimulatedPanel::GetAdapterLuid() const {
    return m_pOutput ? m_pOutput->GetAdapterLuid() : 0;
}

void CSimulatedPanel::SetRate(uint32_t unRate) {
    if (m_pConnector->GetClock().GetRate() != unRate)
        m_pConnector->SetRate(unRate);
}

void CSimulatedPanel::ReportVsyncs() {
    const Vsync_t vsync = m_pConnector->GetClock().GetLast();
    const bool bReportedByOthers =
        m_pOutput ? m_pOutput->IsAskedForVsyncs() : m_pConnector->IsClaimed();

    // The server counts events, so one is due for each vsync that this thread slept through.
    for (; !bReportedByOthers && m_ulReportedVsync < vsync.ulCounter; ++m_ulReportedVsync)
        m_services.pHost->VsyncEvent(-vsync.GetSecondsSince());
    m_ulReportedVsync = vsync.ulCounter;
}

void CSimulatedPanel::AddCommands(CDebugCommands& commands) const {
    commands.Add("picture", "FILE", SavePicture);
}

bool CSimulatedPanel::LoadOutput(EOutput eOutput) {
    std::optional<os::CLibrary> library = LoadOutsideLibrary("null_outputs.so");
    CreateFrameOutput_t* pfnCreate = nullptr;
    const char* pchFactory =
        eOutput == EOutput::VirtualDisplay ? "CreateVirtualDisplay" : "CreateDriverDirectOutput";
    if (!library || !library->Bind(pchFactory, pfnCreate)) {
        m_services.pLog->Log("Cannot load null_outputs.so\n");
        return false;
    }
    library->Leak(); // Graphics drivers take unloading badly.

    m_pOutput.reset(pfnCreate());
    if (!m_pOutput)
        m_services.pLog->Log("Cannot create a graphics device for the output\n");
    return m_pOutput != nullptr;
}

void CSimulatedPanel::StartViewer() {
    if (os::GetVariable("DISPLAY").empty() && os::GetVariable("WAYLAND_DISPLAY").empty())
        return;
    const std::string sModule = os::GetThisModulePath();
    const std::string sViewer = sModule.substr(0, sModule.rfind('/') + 1) + "panelview";
    if (auto viewer = os::CProcess::Spawn({.arguments = {sViewer}}))
        m_viewer = *std::move(viewer);
    else
        m_services.pLog->Log(FormatString("Cannot start %s\n", sViewer.c_str()).c_str());
}
