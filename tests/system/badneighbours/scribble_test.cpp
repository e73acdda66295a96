#include "os/files.h"
#include "os/runfolder.h"
#include "os/sharedmemory.h"
#include "support/sceneapp/frameloop.h"
#include "vrcommon/settings/settingsstate.h"
#include "vrcommon/sharedstate/applicationsstate.h"
#include "vrcommon/sharedstate/camerapassthroughstate.h"
#include "vrcommon/sharedstate/driverdirectstate.h"
#include "vrcommon/sharedstate/eventring.h"
#include "vrcommon/sharedstate/inputstate.h"
#include "vrcommon/sharedstate/messageoverlaystate.h"
#include "vrcommon/sharedstate/spatialanchorstore.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcommon/sharedstate/virtualdisplaystate.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <atomic>
#include <random>
#include <span>
#include <thread>

using namespace support;

namespace {

/// What a bad client writes over a block: each fits a kind of field that a reader might trust.
enum class EScribble { RandomBytes, AllOnes, HighBits, Letters, ZerosAndOnes };

struct Scribble_t {
    const char* pchName;
    EScribble eKind;
};

constexpr Scribble_t k_scribbles[] = {
    {"random", EScribble::RandomBytes}, // Whatever a stray pointer leaves.
    {"ones", EScribble::AllOnes},       // Indices, counts and sizes at their largest.
    {"highbits", EScribble::HighBits},  // Negative numbers, NaNs and huge handles.
    {"letters", EScribble::Letters},    // Texts without an end.
    {"bits", EScribble::ZerosAndOnes},  // Valid flags beside nonsense numbers.
    {"random again", EScribble::RandomBytes},
};

void Fill(std::span<std::byte> bytes, EScribble eKind, std::mt19937& random) {
    switch (eKind) {
    case EScribble::RandomBytes:
        for (std::byte& b : bytes)
            b = std::byte(random());
        break;
    case EScribble::AllOnes:
        std::ranges::fill(bytes, std::byte{0xFF});
        break;
    case EScribble::HighBits:
        std::ranges::fill(bytes, std::byte{0x80});
        break;
    case EScribble::Letters:
        std::ranges::fill(bytes, std::byte{'A'});
        break;
    case EScribble::ZerosAndOnes:
        for (std::byte& b : bytes)
            b = std::byte(random() & 1);
        break;
    }
}

/// Every block that a client maps writable, opened as a client opens it.
class CWritableBlocks {
public:
    /// One that does not lock tears what others read, as well as spoiling it.
    CWritableBlocks(uint32_t unClientProcessId, bool bLocks) : m_bLocks(bLocks) {
        Add(m_compositor);
        Add(m_systemLayer);
        Add(m_messages);
        Add(m_tracking);
        Add(m_settings);
        Add(m_applications);
        Add(m_events);
        Add(m_cameraPassthrough);
        Add(m_anchors);
        Add(m_driverDirect);
        Add(m_virtualDisplay);
        if (InputConnectionState_t::Open(m_input, unClientProcessId))
            m_writers.push_back(Writer(m_input));
    }

    /// Writes over each block, and over the records of the shared GPU objects.
    void ScribbleOnAll(EScribble eKind, std::mt19937& random) {
        for (const auto& write : m_writers)
            write(eKind, random);
        ScribbleOnSharedObjects(eKind, random);
    }

private:
    using Writer_t = std::function<void(EScribble, std::mt19937&)>;

    template <class Block>
    Writer_t Writer(const CSharedBlock<Block>& block) const {
        return [&block, bLocks = m_bLocks](EScribble eKind, std::mt19937& random) {
            if (!bLocks)
                return Fill(std::as_writable_bytes(std::span(block.GetUnlocked(), 1)), eKind,
                            random);
            const auto locked = block.Lock();
            Fill(std::as_writable_bytes(std::span(locked.Get(), 1)), eKind, random);
        };
    }

    template <class Block>
    void Add(CSharedBlock<Block>& block) {
        if (block.Init())
            m_writers.push_back(Writer(block));
    }

    /// The fences, keyed mutexes and descriptions of every shared texture and buffer, and the
    /// headers and entry tables of the property containers, which clients open to write paths.
    void ScribbleOnSharedObjects(EScribble eKind, std::mt19937& random) {
        constexpr std::string_view k_svExtension = ".shared";
        for (const char* pchPattern : {"gpu-handle-*.shared", "PC_*_header_*IPCWrapper.shared"}) {
            const auto names = os::ListFolder(*os::GetRunFolder(), pchPattern);
            for (const std::string& sFile : names ? *names : std::vector<std::string>{}) {
                const std::string sName = sFile.substr(0, sFile.size() - k_svExtension.size());
                if (auto record = os::CSharedMemory::Open(sName))
                    Fill(record->Bytes(), eKind, random);
            }
        }
    }

    CSharedBlock<CompositorSharedState_t> m_compositor;
    CSharedBlock<SystemLayerSharedState_t> m_systemLayer;
    CSharedBlock<VRMessageOverlayState_t> m_messages;
    CSharedBlock<TrackingState_t> m_tracking;
    CSharedBlock<SettingsState_t> m_settings;
    CSharedBlock<ApplicationsState_t> m_applications;
    CSharedBlock<EventRing_t> m_events;
    CSharedBlock<CameraPassthroughState_t> m_cameraPassthrough;
    CSharedBlock<SpatialAnchorsState_t> m_anchors;
    CSharedBlock<DriverDirectState_t> m_driverDirect;
    CSharedBlock<VirtualDisplayState_t> m_virtualDisplay;
    CSharedBlock<InputConnectionState_t> m_input;
    std::vector<Writer_t> m_writers;
    bool m_bLocks;
};

/// Writes over every block that a client may write, again and again, with the scribble that the
/// parent names, until the parent names the next one or closes the input. Says "scribbled" after
/// each first pass. Arguments: the client whose own block it takes, the seed, and whether it
/// "locks" the blocks.
CHILD_PROCESS(Scribbler) {
    if (!InitSharedResourceNamespaceClient())
        return 1;
    CWritableBlocks blocks(std::stoul(arguments.at(0)), arguments.at(2) == "locks");
    std::mt19937 random(std::stoul(arguments.at(1)));

    std::atomic<int> nScribble = -1;
    std::atomic<uint32_t> unPasses = 0;
    std::jthread writer([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (const int n = nScribble; n >= 0)
                blocks.ScribbleOnAll(k_scribbles[n].eKind, random);
            else
                std::this_thread::yield();
            ++unPasses;
        }
    });
    while (const auto sLine = HearParent()) {
        const auto found = std::ranges::find(k_scribbles, *sLine, &Scribble_t::pchName);
        if (found == std::end(k_scribbles))
            return 1;
        nScribble = int(found - std::begin(k_scribbles));
        // The pass under way may have begun with the last scribble.
        const uint32_t unWhole = unPasses + 2;
        if (!WaitFor([&] { return unPasses >= unWhole; }))
            return 1;
        TellParent("scribbled");
    }
    return 0;
}

/// What a scribbler destroys stays destroyed, since only their owners write most fields: a new
/// client may find no headset. What matters is that no process dies of it, and that the others
/// are still served.
class BadNeighbour : public FrameLoop, public testing::WithParamInterface<const char*> {
protected:
    /// Until the compositor has presented a few more pictures.
    [[nodiscard]] bool WaitForPresents() {
        const auto first = GetHeadsetPicture();
        return first && WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return picture.ulNumber > first->ulNumber + 3;
               });
    }

    void ExpectServedAndRunning() {
        EXPECT_TRUE(WaitForPresents());
        // Requests are served by the same threads that read the blocks.
        for (int n = 0; n < 10; ++n)
            ASSERT_TRUE(Server().DebugRequest(0, "ping").has_value());
        ASSERT_FALSE(m_compositor->HasExited());
        ASSERT_FALSE(ServerProcess().HasExited());
    }
};

TEST_P(BadNeighbour, ScribblesOnSharedBlocksCrashNeitherServerNorCompositor) {
    StartApplication();
    const uint32_t unSeed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(unSeed));
    auto scribbler = StartChild(
        "Scribbler", {std::to_string(m_app->Process().Id()), std::to_string(unSeed), GetParam()});

    for (const Scribble_t& scribble : k_scribbles) {
        SCOPED_TRACE(scribble.pchName);
        scribbler.WriteLine(scribble.pchName);
        ASSERT_EQ(scribbler.ReadLine(), "scribbled");
        ExpectServedAndRunning();
    }
    scribbler.CloseInput();
    EXPECT_EQ(scribbler.Wait(), 0);

    ExpectServedAndRunning();
    EXPECT_TRUE(m_app->WaitForFrames(3));
}

INSTANTIATE_TEST_SUITE_P(, BadNeighbour, testing::Values("locks", "tears"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
