#include "rtpanel/panel/panelconnector.h"
#include "rtpanel/panel/publishedrecord.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"

#include <algorithm>
#include <future>

using namespace support;

namespace {

constexpr PanelDescription_t k_panel{.unWidth = 320, .unHeight = 200, .rates = {72, 120}};

/// Large, so that a writer spends much of its time in the middle of a write.
using LargeRecord_t = std::array<uint64_t, 32 * 1024>;

CPublishedRecord<LargeRecord_t>& OpenLargeRecord(std::optional<os::CSharedMemory>& memory) {
    auto opened =
        os::CSharedMemory::OpenOrCreate("LargeRecord", sizeof(CPublishedRecord<LargeRecord_t>));
    if (!opened)
        throw std::runtime_error("Cannot open the record");
    memory = *std::move(opened);
    return *static_cast<CPublishedRecord<LargeRecord_t>*>(memory->Data());
}

CHILD_PROCESS(WriteTheLargeRecordAgainAndAgain) {
    std::optional<os::CSharedMemory> memory;
    CPublishedRecord<LargeRecord_t>& published = OpenLargeRecord(memory);
    const auto pRecord = std::make_unique<LargeRecord_t>();
    TellParent("writing");
    for (uint64_t ulWrite = 1;; ++ulWrite) {
        pRecord->fill(ulWrite);
        published.Write(*pRecord);
    }
}

/// As a server that is stopped while its driver changes the panel's rate.
CHILD_PROCESS(HoldTheWritersLock) {
    return HoldNamedMutex(CPanelConnector::k_sWriterMutexName);
}

size_t CountOf(std::string_view svText, std::string_view svPart) {
    size_t unCount = 0;
    for (size_t unAt = svText.find(svPart); unAt != svText.npos;
         unAt = svText.find(svPart, unAt + 1))
        ++unCount;
    return unCount;
}

class StoppedPanelWriter : public PrivateSystem {};

// A writer may be stopped, or die, half way through a write.
TEST_F(StoppedPanelWriter, AnUnfinishedWriteOfARecordHoldsUpNoReaderAndTheNextWriteEndsIt) {
    std::optional<os::CSharedMemory> memory;
    CPublishedRecord<LargeRecord_t>& published = OpenLargeRecord(memory);
    CChildProcess writer = StartChild("WriteTheLargeRecordAgainAndAgain");
    ASSERT_TRUE(writer.WaitForLine("writing"));
    // Stopped at any moment, it is in the middle of a write about a third of the time.
    ASSERT_TRUE(WaitFor([&] {
        writer.Signal(os::ESignal::Stop);
        if (published.IsUnfinished())
            return true;
        writer.Signal(os::ESignal::Continue);
        return false;
    }));
    EXPECT_FALSE(published.Read());
    // Each word is whole, from the unfinished write or from the one before it.
    const auto pLeft = std::make_unique<LargeRecord_t>(published.ReadAsWritten());
    const uint64_t ulNewest = std::ranges::max(*pLeft);
    EXPECT_TRUE(std::ranges::all_of(
        *pLeft, [&](uint64_t ulWord) { return ulWord == ulNewest || ulWord + 1 == ulNewest; }));

    writer.Kill();
    const auto pRecord = std::make_unique<LargeRecord_t>();
    pRecord->fill(ulNewest + 1);
    published.Write(*pRecord);
    EXPECT_FALSE(published.IsUnfinished());
    const std::optional<LargeRecord_t> read = published.Read();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *pRecord);
}

// The rate is set by the server's frame thread, the panel plugged in and out as its driver starts
// and ends, and claimed and let go as the compositor starts and ends: none of them may wait for
// ever for a process that was stopped while it held the lock of the connector's writers.
TEST_F(StoppedPanelWriter, AProcessStoppedWhileItChangesThePanelHoldsUpNoOtherChange) {
    const CLogCapture log;
    auto pPlugged = CPanelConnector::PlugIn(k_panel, 72);
    auto pClaimant = CPanelConnector::Find();
    const auto pLater = CPanelConnector::Find();
    ASSERT_TRUE(pPlugged && pClaimant && pClaimant->Claim() && pLater);
    CChildProcess writer = StartChild("HoldTheWritersLock");
    ASSERT_TRUE(writer.WaitForLine("locked"));
    writer.Signal(os::ESignal::Stop);

    auto refused = std::async(std::launch::async, [&] {
        const bool bRefused =
            !pPlugged->SetRate(120) && !pLater->Claim() && !CPanelConnector::PlugIn(k_panel, 72);
        pClaimant = nullptr;
        pPlugged = nullptr;
        return bRefused;
    });
    const bool bAnswered = refused.wait_for(k_patience) == std::future_status::ready;
    writer.Kill(); // Its death frees the lock, so that a failed wait ends too.
    ASSERT_TRUE(bAnswered) << "a change waited for the stopped process";
    EXPECT_TRUE(refused.get());
    EXPECT_EQ(CountOf(log.Text(), CPanelConnector::k_sWriterMutexName), 1u) << log.Text();

    // What could not be let go of ends with this process. The next change goes through.
    EXPECT_TRUE(pLater->IsPluggedIn() && pLater->IsClaimed());
    EXPECT_TRUE(pLater->SetRate(120));
    EXPECT_EQ(pLater->GetClock().GetRate(), 120u);
}

} // namespace
