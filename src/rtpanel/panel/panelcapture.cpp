/*
 * Hands a panel's picture from the process that shows it to any process that asks, through shared
 * memory. A reader finds the claimed panel, takes its turn under the readers' mutex, raises the
 * request number and sleeps until the answered number equals it. The service's thread sleeps on
 * the request number, has its callback fill in the pixels, and then publishes the number it has
 * answered. The reader copies the pixels before it gives up its turn.
 */
#include "rtpanel/panel/panelcapture.h"

#include "os/thread.h"

using namespace std::chrono_literals;

namespace {

/// The pixels follow it. Readers take turns under a mutex that the service never touches, so none
/// can hold the panel up. The service writes only while a request is open, and a reader copies
/// only once the newest request, its own, has been answered.
struct CaptureBlock_t {
    // Numbers the requests; answered holds the last number served. When the two are equal there is
    // nothing to do, and the service sleeps.
    os::FutexWord requests;
    os::FutexWord answered;
    CPanelCaptureService::Shown_t shown;
};

CaptureBlock_t& GetBlock(const os::CSharedMemory& memory) {
    return *static_cast<CaptureBlock_t*>(memory.Data());
}

size_t BlockSize(const PanelDescription_t& panel) {
    // The size_t operand widens the whole product. Panels of 2000 x 1000 and 1000 x 2000 need
    // equally large blocks, so width and height must come from the description, not from the size.
    return sizeof(CaptureBlock_t) + size_t{panel.unWidth} * panel.unHeight * Image_t::k_unPixelSize;
}

/// Just the panel's: another process may have grown the block's file, which then maps whole.
std::span<uint8_t> GetPixels(const os::CSharedMemory& memory, const PanelDescription_t& panel) {
    return std::span(static_cast<uint8_t*>(memory.Data()), BlockSize(panel))
        .subspan(sizeof(CaptureBlock_t));
}

// The service sleeps on one word and readers on the other, so both need the call.
void WakeAll(CaptureBlock_t& block) {
    os::FutexWake(block.requests, os::k_nWakeAll);
    os::FutexWake(block.answered, os::k_nWakeAll);
}

os::CResult<os::CSharedMemory> OpenBlock(const PanelDescription_t& panel) {
    const size_t unSize = BlockSize(panel);
    // The size is part of the name, so a panel with another number of pixels gets another block.
    auto memory = os::CSharedMemory::OpenOrCreate("PanelCapture" + std::to_string(unSize), unSize);
    if (memory && memory->Size() < unSize)
        return os::CError(EINVAL);
    // Whoever slept on a word of the pages that stood in for a cut block would sleep there for
    // good, the service's thread above all, which waits for requests without a deadline.
    if (memory) {
        // Nothing is copied from one block to the other. Waking is enough, as both waiting loops
        // read the words again.
        memory->SetRemake({
            .wake = [](void* pBlock) { WakeAll(*static_cast<CaptureBlock_t*>(pBlock)); },
            .carryOver = [](void* pStandIn,
                            void*) { WakeAll(*static_cast<CaptureBlock_t*>(pStandIn)); },
        });
    }
    return memory;
}

uint32_t PostRequest(CaptureBlock_t& block) {
    // The new number is this reader's ticket. Numbers are compared only for equality, so wrapping
    // round does no harm.
    const uint32_t unRequest = ++block.requests;
    os::FutexWake(block.requests, os::k_nWakeAll);
    return unRequest;
}

bool Ask(CaptureBlock_t& block, const CPanelConnector& connector, os::CDeadline deadline) {
    const uint32_t unRequest = PostRequest(block);
    // With both words at 4, this posts 5 and waits for answered to be 5. A late answer to an
    // earlier reader's request that timed out carries a lower number and is passed over.
    for (uint32_t unAnswered; (unAnswered = block.answered) != unRequest;) {
        // Another number in requests means that the block is no longer this reader's alone, so its
        // pixels may be rewritten at any time.
        if (deadline.HasPassed() || !connector.IsClaimed() || block.requests != unRequest)
            return false;
        // If answered has changed since it was read, the wait ends at once. The 50 ms limit is
        // there because a claimant that dies wakes nobody; the loop has to look for itself.
        os::FutexWait(block.answered, unAnswered,
                      std::min<os::Duration>(deadline.Remaining(), 50ms));
    }
    return true;
}

} // namespace

std::optional<PanelPicture_t> CapturePanel(os::CDeadline deadline) {
    return CPanelCapturer().Capture(deadline);
}

std::optional<PanelPicture_t> CPanelCapturer::Capture(os::CDeadline deadline) {
    const auto pConnector = CPanelConnector::Find();
    if (!pConnector || !pConnector->IsClaimed())
        return std::nullopt;
    const PanelDescription_t& panel = pConnector->GetDescription();
    if (!Hold(panel))
        return std::nullopt;
    // The same deadline covers the wait for a turn and the wait for the answer.
    if (!os::IsLocked(m_turn->Lock(deadline)))
        return std::nullopt;
    // Used as a scope guard: it unlocks and deletes nothing. The returned picture is built before
    // it runs, so the pixels are copied while other readers are still kept out.
    const std::unique_ptr<os::CNamedMutex, void (*)(os::CNamedMutex*)> unlock(
        &*m_turn, [](os::CNamedMutex* pTurn) { pTurn->Unlock(); });

    CaptureBlock_t& block = GetBlock(*m_memory);
    if (!Ask(block, *pConnector, deadline) || block.shown.ulNumber == 0)
        return std::nullopt;
    const std::span<const uint8_t> pixels = GetPixels(*m_memory, panel);
    return PanelPicture_t{{panel.unWidth, panel.unHeight, {pixels.begin(), pixels.end()}},
                          block.shown.ulVsync,
                          block.shown.ulNumber};
}

bool CPanelCapturer::Hold(const PanelDescription_t& panel) {
    // Compared with the size asked for, not with the memory's own, which may be larger.
    if (m_memory && m_unBlockSize == BlockSize(panel))
        return true;
    m_memory.reset();
    if (auto memory = OpenBlock(panel)) {
        m_memory.emplace(*std::move(memory));
        m_unBlockSize = BlockSize(panel);
    }
    // The mutex's name holds no size, so it is kept when the block changes.
    if (!m_turn) {
        if (auto turn = os::CNamedMutex::OpenOrCreate("PanelCaptureMutex"))
            m_turn.emplace(*std::move(turn));
    }
    return m_memory && m_turn;
}

std::unique_ptr<CPanelCaptureService> CPanelCaptureService::Start(const PanelDescription_t& panel,
                                                                  ReadBack readBack) {
    auto memory = OpenBlock(panel);
    if (!memory)
        return nullptr;
    return std::unique_ptr<CPanelCaptureService>(
        new CPanelCaptureService(*std::move(memory), panel, std::move(readBack)));
}

// The thread starts in the initialiser list and uses the other members at once, so m_thread must
// stay the last one declared. That also makes it the first destroyed, and so joined while the
// block still exists.
CPanelCaptureService::CPanelCaptureService(os::CSharedMemory memory,
                                           const PanelDescription_t& panel, ReadBack readBack)
    : m_memory(std::move(memory)), m_panel(panel), m_readBack(std::move(readBack)),
      m_thread([this] { Serve(); }) {}

CPanelCaptureService::~CPanelCaptureService() {
    // Set before the request is posted: the other way round, the thread could wake, miss the flag
    // and go back to sleep for good.
    m_bStop = true;
    PostRequest(GetBlock(m_memory));
}

void CPanelCaptureService::Serve() {
    os::SetThreadName(os::GetCurrentThreadId(), "PanelCapture");
    CaptureBlock_t& block = GetBlock(m_memory);
    // The number is read before the flag. If it already counts the destructor's request, the flag
    // is seen as well and nothing is read back; if not, the wait below finds the number changed
    // and returns at once.
    for (uint32_t unRequest; unRequest = block.requests, !m_bStop;) {
        if (unRequest == block.answered) {
            os::FutexWait(block.requests, unRequest, os::k_forever);
            continue;
        }
        block.shown = m_readBack(GetPixels(m_memory, m_panel));
        // Stores the number read before the pixels were, not the newest one. A request that came
        // in meanwhile stays open and gets a picture taken after it was made.
        block.answered = unRequest;
        os::FutexWake(block.answered, os::k_nWakeAll);
    }
}
