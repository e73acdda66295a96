#include "os/filedescriptor.h"
#include "os/runfolder.h"
#include "rtpanel/panel/panelconnector.h"
#include "rtpanel/panel/publishedrecord.h"
#include "support/gpu/gpulog.h"
#include "support/headset/headsetpicture.h"
#include "support/privatesystem.h"
#include "vrcommon/displays/rtpanelloader.h"

#include <algorithm>
#include <future>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

using namespace support;

namespace {

constexpr int32_t k_nVendor = 0x1234;
constexpr PanelDescription_t k_panel{
    .nEdidVendorId = k_nVendor, .unWidth = 320, .unHeight = 200, .rates = {72, 120}};

/// The names of the files made in the run folder since it was made.
class CRunFolderEntries {
public:
    CRunFolderEntries() : m_notify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (!m_notify || inotify_add_watch(m_notify.Get(), os::GetRunFolder()->c_str(),
                                           IN_CREATE | IN_MOVED_TO) < 0)
            throw std::runtime_error("Cannot watch the run folder");
    }

    std::vector<std::string> Made() const {
        std::vector<std::string> names;
        alignas(inotify_event) std::array<char, 16 * 1024> buffer;
        for (ssize_t nRead; (nRead = read(m_notify.Get(), buffer.data(), buffer.size())) > 0;) {
            for (ssize_t nAt = 0; nAt < nRead;) {
                const auto* pEvent = reinterpret_cast<const inotify_event*>(buffer.data() + nAt);
                nAt += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
                if (pEvent->len > 0)
                    names.emplace_back(pEvent->name);
            }
        }
        return names;
    }

private:
    const os::CFileDescriptor m_notify;
};

/// Uses the library as the compositor does, with a device of its own.
class CPresenter {
public:
    CPresenter() {
        if (!RtPanel_Initialize() || !GetRtPanel()->WINRT_AcquireDisplay(k_nVendor, false))
            throw std::runtime_error("Cannot acquire the display");
        SetRate(120);
    }
    ~CPresenter() { RtPanel_Shutdown(); }

    void SetRate(uint32_t unRate) {
        const RtPanelMode_t mode{k_panel.unWidth, k_panel.unHeight, unRate, 1};
        ASSERT_TRUE(GetRtPanel()->WINRT_SetDisplayMode(&mode));
        uint32_t unCount = 0;
        GetRtPanel()->WINRT_GetSurfaces(&unCount, nullptr);
        std::vector<RtPanelSurface_t> surfaces(unCount);
        GetRtPanel()->WINRT_GetSurfaces(&unCount, surfaces.data());
        m_views.clear();
        m_unCurrent = 0;
        for (const RtPanelSurface_t& surface : surfaces) {
            m_views.push_back(m_pDevice->CreateRenderTargetView(
                *m_pDevice->OpenSharedTexture(surface.nSharedHandle)));
        }
    }

    /// Spoils the next surface at once, as the compositor's clear does.
    bool Present(Rgba_t color) {
        Fill(color);
        if (!GetRtPanel()->WINRT_Present())
            return false;
        m_unCurrent = (m_unCurrent + 1) % m_views.size();
        Fill(k_white);
        return true;
    }

    uint64_t WaitForPresent() {
        uint64_t ulVsync = 0;
        EXPECT_TRUE(GetRtPanel()->WINRT_WaitForPresent(&ulVsync, nullptr));
        return ulVsync;
    }

private:
    void Fill(Rgba_t color) {
        m_pDevice->GetImmediateContext().ClearRenderTarget(*m_views[m_unCurrent], color.ToColor());
        m_pDevice->GetImmediateContext().WaitForIdle();
    }

    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    std::vector<gpu::CRef<gpu::IRenderTargetView>> m_views;
    size_t m_unCurrent = 0;
};

Rgba_t GetFrameColor(uint64_t ulNumber) {
    return {static_cast<uint8_t>(ulNumber), 40, 200, 255};
}

CHILD_PROCESS(PresentWithoutWaiting) {
    CPresenter presenter;
    for (uint64_t ulNumber = 1; presenter.Present(GetFrameColor(ulNumber));)
        ++ulNumber;
    return 0;
}

CHILD_PROCESS(ClaimUntilKilled) {
    const auto pConnector = CPanelConnector::Find();
    if (!pConnector || !pConnector->Claim())
        return 1;
    while (true)
        pause();
}

/// As a server that is stopped while its driver changes the panel's rate.
CHILD_PROCESS(HoldTheLockOfTheConnector) {
    return HoldNamedMutex(CPanelConnector::k_sWriterMutexName);
}

class RtPanel : public PrivateSystem {
protected:
    CGpuLog m_gpuLog;
    std::unique_ptr<CPanelConnector> m_pPlugged = CPanelConnector::PlugIn(k_panel, 72);
};

TEST(VsyncClock, CountsOnAcrossRateChangesAndNeverJumps) {
    constexpr int64_t k_nMs = 1'000'000;
    const CVsyncClock slow({.ulCounter = 5, .nTicks = 100 * k_nMs}, 50);
    EXPECT_EQ(slow.GetLast(119 * k_nMs).ulCounter, 5u);
    EXPECT_EQ(slow.GetLast(1100 * k_nMs).ulCounter, 55u);
    EXPECT_EQ(slow.GetNext(120 * k_nMs).nTicks, 140 * k_nMs);

    for (const int64_t nChange : {141 * k_nMs, 159 * k_nMs}) {
        const CVsyncClock fast = slow.WithRate(200, nChange);
        EXPECT_EQ(fast.GetLast(nChange).ulCounter, 7u);
        EXPECT_EQ(fast.GetLast(nChange + 1000 * k_nMs).ulCounter, 207u);
    }
}

// Readers take no lock, so only the record's versions keep them from a half-written one.
TEST(PublishedRecord, AReaderSeesEachRecordWholeWhileAnotherThreadWrites) {
    constexpr uint32_t k_unReads = 20'000;
    using Record_t = std::array<uint64_t, 64>;
    CPublishedRecord<Record_t> published{};
    const std::jthread writer([&](std::stop_token stop) {
        for (uint64_t ulWrite = 1; !stop.stop_requested(); ++ulWrite) {
            Record_t record;
            record.fill(ulWrite);
            published.Write(record);
        }
    });
    uint64_t ulSeen = 0;
    for (uint32_t unRead = 0; unRead < k_unReads; ++unRead) {
        const std::optional<Record_t> record = published.Read();
        if (!record)
            continue;
        ASSERT_EQ(std::ranges::count(*record, record->front()), record->size()) << "torn";
        ASSERT_GE(record->front(), ulSeen);
        ulSeen = record->front();
    }
}

TEST_F(RtPanel, OffersOnlyTheDirectModePanelOfTheVendor) {
    uint64_t ulLuid = 0;
    EXPECT_TRUE(WinRT_GetAdapterLuidForEdidVendor(k_nVendor, &ulLuid));
    EXPECT_EQ(ulLuid, gpu::EnumerateAdapters().at(0).ulLuid);
    EXPECT_FALSE(WinRT_HasDisplayForEdidVendor(k_nVendor + 1));
    EXPECT_FALSE(CPanelConnector::PlugIn(k_panel, 72));

    m_pPlugged = nullptr;
    EXPECT_FALSE(WinRT_HasDisplayForEdidVendor(k_nVendor));
    PanelDescription_t window = k_panel;
    window.eLink = EPanelLink::Desktop;
    m_pPlugged = CPanelConnector::PlugIn(window, 72);
    ASSERT_TRUE(m_pPlugged);
    EXPECT_FALSE(WinRT_HasDisplayForEdidVendor(k_nVendor));
}

TEST_F(RtPanel, ShowsEachPresentAtALaterVsyncAndKeepsIt) {
    CPresenter presenter;
    EXPECT_FALSE(GetHeadsetPicture());
    for (const RtPanelMode_t& mode :
         {RtPanelMode_t{320, 200, 90, 1}, {320, 100, 72, 1}, {320, 200, 72, 0}})
        EXPECT_FALSE(GetRtPanel()->WINRT_SetDisplayMode(&mode));

    for (const Rgba_t color : {k_red, k_green, k_blue, k_red, k_green}) {
        if (color == k_blue)
            presenter.SetRate(72);
        const uint64_t ulBefore = m_pPlugged->GetClock().GetLast().ulCounter;
        ASSERT_TRUE(presenter.Present({color.r, color.g, color.b, 0}));
        const uint64_t ulReached = presenter.WaitForPresent();
        const auto picture = GetHeadsetPicture();
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->IsAll(color));
        EXPECT_GT(picture->ulVsync, ulBefore);
        EXPECT_LE(picture->ulVsync, ulReached);
    }
    EXPECT_EQ(m_pPlugged->GetClock().GetRate(), 72u);

    m_pPlugged = nullptr;
    EXPECT_FALSE(presenter.Present(k_red));
}

TEST_F(RtPanel, PicturesFromAnotherProcessAreWholeAndItsDeathFreesThePanel) {
    CChildProcess presenter = StartChild("PresentWithoutWaiting");
    const auto first = WaitForHeadsetPicture([](const auto&) { return true; });
    ASSERT_TRUE(first);
    for (HeadsetPicture_t last = *first; last.ulNumber < first->ulNumber + 40;) {
        const auto picture = GetHeadsetPicture();
        ASSERT_TRUE(picture);
        ASSERT_TRUE(picture->IsAll(GetFrameColor(picture->ulNumber)));
        ASSERT_GE(picture->ulNumber, last.ulNumber);
        ASSERT_GE(picture->ulVsync - last.ulVsync, picture->ulNumber - last.ulNumber);
        last = *picture;
    }
    EXPECT_THROW(CPresenter(), std::runtime_error);
    RtPanel_Shutdown();

    presenter.Kill();
    EXPECT_FALSE(GetHeadsetPicture());
    CPresenter successor;
    successor.Present(k_green);
    successor.WaitForPresent();
    EXPECT_TRUE(GetHeadsetPicture().value().IsAll(k_green));
}

// The driver asks in every vsync, with the same connector, while claimants come and go.
TEST_F(RtPanel, ALastingConnectorSeesEachClaimantComeAndGo) {
    ASSERT_TRUE(m_pPlugged);
    CChildProcess claimant = StartChild("ClaimUntilKilled");
    ASSERT_TRUE(WaitFor([&] { return m_pPlugged->IsClaimed(); }));
    claimant.Kill();
    EXPECT_FALSE(m_pPlugged->IsClaimed());

    auto pOwn = CPanelConnector::Find();
    ASSERT_TRUE(pOwn && pOwn->Claim());
    EXPECT_TRUE(m_pPlugged->IsClaimed());
    pOwn = nullptr;
    EXPECT_FALSE(m_pPlugged->IsClaimed());
    EXPECT_TRUE(m_pPlugged->IsPluggedIn());
}

TEST_F(RtPanel, AProcessStoppedWhileItChangesThePanelHoldsUpNoPresentNorVsync) {
    CPresenter presenter;
    CChildProcess writer = StartChild("HoldTheLockOfTheConnector");
    ASSERT_TRUE(writer.WaitForLine("locked"));
    writer.Signal(os::ESignal::Stop);

    auto shown = std::async(std::launch::async, [&] {
        const uint64_t ulBefore = m_pPlugged->GetClock().GetLast().ulCounter;
        const bool bPresented = presenter.Present(k_green) && m_pPlugged->IsClaimed();
        const std::optional<HeadsetPicture_t> picture =
            bPresented && presenter.WaitForPresent() > ulBefore ? GetHeadsetPicture()
                                                                : std::nullopt;
        return picture && picture->IsAll(k_green);
    });
    const bool bAnswered = shown.wait_for(k_patience) == std::future_status::ready;
    writer.Kill(); // Its death frees the lock, so that a failed wait ends too.
    EXPECT_TRUE(bAnswered) << "a present or a vsync waited for the stopped process";
    EXPECT_TRUE(shown.get());
}

TEST_F(RtPanel, TheViewerShowsThePanelUntilItIsUnplugged) {
    const CVirtualDesktop desktop(*this);
    CChildProcess viewer = StartProgram({RuntimePath("drivers/null/bin/linux64/panelview")});
    CPresenter presenter;
    std::optional<CRunFolderEntries> entries;
    for (const Rgba_t color : {k_red, k_blue, k_green}) {
        presenter.Present(color);
        EXPECT_TRUE(WaitFor([&] { return desktop.Grab().At(100, 100) == color; }));
        if (!entries)
            entries.emplace();
    }
    // Each process that maps a block of the run folder wakes for each file made there.
    EXPECT_EQ(entries->Made(), std::vector<std::string>{})
        << "the viewer made files for the pictures it showed";
    m_pPlugged = nullptr;
    EXPECT_EQ(viewer.Wait(), 0);
}

} // namespace
