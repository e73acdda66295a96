#include "support/logcapture.h"
#include "support/paths/pathsystem.h"
#include "support/remakelock.h"
#include "support/waitfor.h"
#include "vrcommon/properties/mcstore.h"
#include "vrcore/asserthandler.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <gmock/gmock.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace vr;
using testing::ElementsAre;

namespace {

constexpr auto k_ulDevice = MakeContainerHandle(ContainerKind_TrackedDevice, 0);
constexpr auto k_eText = Prop_ModelNumber_String;
constexpr auto k_eNumber = Prop_DisplayMCImageWidth_Int32;
constexpr size_t k_unLongTextSize = k_unStorageSegmentSize + 5000;

ETrackedDeviceProperty VendorProperty(uint32_t unIndex) {
    return ETrackedDeviceProperty(Prop_VendorSpecific_First + unIndex);
}

class Properties : public support::PathSystem {
protected:
    Properties() { CreateDevice(0); }

    ETrackedPropertyError ErrorOf(PropertyContainerHandle_t ulContainer,
                                  ETrackedDeviceProperty eProperty) {
        char rchBuffer[64];
        return m_properties.Read(ulContainer, eProperty, rchBuffer, sizeof(rchBuffer)).eError;
    }

    /// The file of the device's header, which any process of the user may cut short.
    std::string HeaderFile() {
        for (const auto& file : std::filesystem::recursive_directory_iterator(RunPath())) {
            if (file.is_regular_file() &&
                file.path().filename().string().starts_with("PC_100000000_header"))
                return file.path();
        }
        return {};
    }
};

TEST_F(Properties, ValuesMoveFromEntryToStorageAndLeaveCountedGaps) {
    const auto pContainer = CPropertyContainer::Create("PC_100000000", EContainerOpenMode::Open);
    ASSERT_TRUE(pContainer);
    const struct {
        uint32_t unSize, unStorage, unAbandoned;
    } cases[] = {{12, 0, 0}, {13, 16, 0}, {16, 16, 0}, {17, 36, 16}, {2, 36, 16}};
    for (const auto& [unSize, unStorage, unAbandoned] : cases) {
        SCOPED_TRACE(unSize);
        const std::string sText(unSize - 1, 'a' + unSize);
        EXPECT_EQ(m_properties.SetString(k_ulDevice, k_eText, sText), TrackedProp_Success);
        EXPECT_EQ(m_properties.GetString(k_ulDevice, k_eText), sText);
        EXPECT_EQ(pContainer->GetHeader().unStorageSize, unStorage);
        EXPECT_EQ(pContainer->GetHeader().unAbandonedBytes, unAbandoned);
    }
}

TEST_F(Properties, TypesErrorsAndRemoval) {
    m_properties.SetInt32Property(k_ulDevice, k_eNumber, 7);
    EXPECT_EQ(m_properties.SetString(k_ulDevice, k_eNumber, "x"), TrackedProp_WrongDataType);
    EXPECT_EQ(m_properties.SetError(k_ulDevice, k_eNumber, TrackedProp_UnknownProperty),
              TrackedProp_PermissionDenied);
    EXPECT_EQ(m_properties.GetInt32Property(k_ulDevice, k_eNumber), 7);
    EXPECT_EQ(m_properties.TryGet<float>(k_ulDevice, k_eNumber), std::nullopt);

    const PropertyInfo_t size = m_properties.Read(k_ulDevice, k_eNumber, nullptr, 0);
    EXPECT_EQ(std::tuple(size.eError, size.unTag, size.unSize),
              std::tuple(TrackedProp_BufferTooSmall, k_unInt32PropertyTag, 4u));

    int32_t nValue = -1;
    m_properties.SetError(k_ulDevice, k_eNumber, TrackedProp_NotYetAvailable);
    EXPECT_EQ(m_properties.Read(k_ulDevice, k_eNumber, &nValue, sizeof(nValue)).eError,
              TrackedProp_NotYetAvailable);
    EXPECT_EQ(nValue, 0);
    EXPECT_TRUE(m_propertyManager.DumpContainer(k_ulDevice).empty());

    EXPECT_EQ(m_properties.Erase(k_ulDevice, k_eNumber), TrackedProp_Success);
    EXPECT_EQ(m_properties.Erase(k_ulDevice, k_eNumber), TrackedProp_UnknownProperty);
    EXPECT_EQ(m_properties.SetString(k_ulDevice, k_eNumber, "x"), TrackedProp_Success);
    EXPECT_EQ(m_properties.GetString(k_ulDevice, k_eNumber), "x");
    EXPECT_EQ(m_propertyManager.DumpContainer(k_ulDevice).size(), 1u);

    EXPECT_EQ(ErrorOf(k_ulInvalidPropertyContainer, k_eNumber), TrackedProp_InvalidDevice);
    EXPECT_EQ(m_properties.SetString(k_ulDevice + 1, k_eText, "x"), TrackedProp_InvalidDevice);
}

/// The type lies in the shared entry, which any process that opens the container may have written:
/// a write of another type is refused with a warning, and asserts nothing in the writer.
TEST_F(Properties, AWriteOfAnotherTypeIsRefusedWithAWarning) {
    std::vector<std::string> asserts;
    const CAssertHandlerRegistration handler(
        [&](const char* pchText, auto...) { asserts.emplace_back(pchText); });
    const support::CLogCapture log;
    m_properties.SetInt32Property(k_ulDevice, k_eNumber, 7);
    EXPECT_EQ(m_properties.SetString(k_ulDevice, k_eNumber, "x"), TrackedProp_WrongDataType);
    EXPECT_EQ(m_properties.GetInt32Property(k_ulDevice, k_eNumber), 7);
    EXPECT_THAT(asserts, testing::IsEmpty());
    EXPECT_TRUE(log.Contains("keeps its type")) << log.Text();
}

TEST_F(Properties, OverrideComesBeforeOwnValueAndParentAfterIt) {
    const auto ulOverride = CreateDevice(1), ulParent = CreateDevice(2);
    m_properties.SetUint64Property(k_ulDevice, Prop_ParentContainer, ulParent);
    m_properties.SetUint64Property(k_ulDevice, Prop_OverrideContainer_Uint64, ulOverride);
    for (const auto& [ulHolder, pchText] :
         {std::pair(ulParent, "parent"), {k_ulDevice, "own"}, {ulOverride, "override"}}) {
        m_properties.SetString(ulHolder, k_eText, pchText);
        EXPECT_EQ(m_properties.GetString(k_ulDevice, k_eText), pchText);
    }

    const auto ulGrandparent = CreateDevice(3);
    m_properties.SetUint64Property(ulParent, Prop_ParentContainer, ulGrandparent);
    m_properties.SetInt32Property(ulGrandparent, k_eNumber, 1);
    EXPECT_EQ(ErrorOf(ulParent, k_eNumber), TrackedProp_Success);
    EXPECT_EQ(ErrorOf(k_ulDevice, k_eNumber), TrackedProp_UnknownProperty);
}

TEST_F(Properties, ReadsFollowLinksAsTheyChangeAndForgetADestroyedContainer) {
    CClientPropertyManager manager;
    ASSERT_TRUE(manager.Init());
    const CPropertyAccessor client(&manager);
    const auto ulOverride = CreateDevice(1), ulParent = CreateDevice(2);
    m_properties.SetString(ulOverride, k_eText, "override");
    m_properties.SetInt32Property(ulParent, k_eNumber, 7);
    m_properties.SetString(k_ulDevice, k_eText, "own");
    ASSERT_EQ(client.GetString(k_ulDevice, k_eText), "own");

    m_properties.SetUint64Property(k_ulDevice, Prop_OverrideContainer_Uint64, ulOverride);
    EXPECT_EQ(client.GetString(k_ulDevice, k_eText), "override");
    m_properties.Erase(k_ulDevice, Prop_OverrideContainer_Uint64);
    EXPECT_EQ(client.GetString(k_ulDevice, k_eText), "own");
    EXPECT_FALSE(client.Has(k_ulDevice, k_eNumber));
    m_properties.SetUint64Property(k_ulDevice, Prop_ParentContainer, ulParent);
    EXPECT_EQ(client.GetInt32Property(k_ulDevice, k_eNumber), 7);

    ASSERT_EQ(ErrorOf(ulOverride, k_eText), TrackedProp_Success);
    ASSERT_EQ(m_propertyManager.DestroySharedContainer(ulOverride), TrackedProp_Success);
    EXPECT_EQ(ErrorOf(ulOverride, k_eText), TrackedProp_InvalidDevice);
    EXPECT_EQ(client.GetString(ulOverride, k_eText), "override");
}

TEST_F(Properties, ListenerHearsOnlyOfRealChangesAndMayRead) {
    struct Listener_t : IPropertyChangeListener {
        void OnPropertyChanged(PropertyContainerHandle_t ulContainer,
                               ETrackedDeviceProperty eProperty) override {
            seen.push_back(properties.GetInt32Property(ulContainer, eProperty));
        }
        CPropertyAccessor properties;
        std::vector<int32_t> seen;
    } listener;
    listener.properties = m_properties;
    m_propertyManager.SetChangeListener(&listener);
    m_properties.SetInt32Property(k_ulDevice, k_eNumber, 1);
    m_propertyManager.SetContainerNotify(k_ulDevice, true);
    m_properties.SetInt32Property(k_ulDevice, k_eNumber, 1);

    const int32_t nValue = 2;
    PropertyWrite_t batch[] = {
        {k_eText, EPropertyWriteType(3)},
        {k_eNumber, PropertyWrite_Set, {}, &nValue, sizeof(nValue), k_unInt32PropertyTag}};
    EXPECT_EQ(m_propertyManager.WritePropertyBatch(k_ulDevice, batch, 2), TrackedProp_Success);
    EXPECT_EQ(batch[0].eError, TrackedProp_InvalidOperation);
    m_properties.Erase(k_ulDevice, k_eNumber);
    EXPECT_THAT(listener.seen, ElementsAre(2, 0));
}

TEST_F(Properties, AClientOpensWhatExistsAndCreatesNothingByAsking) {
    CClientPropertyManager manager;
    ASSERT_TRUE(manager.Init());
    const CPropertyAccessor client(&manager);
    EXPECT_EQ(client.SetInt32Property(k_ulDevice + 1, k_eNumber, 1), TrackedProp_InvalidDevice);
    EXPECT_EQ(manager.CreateSharedContainer(k_ulDevice), TrackedProp_InvalidOperation);

    const auto ulLate = CreateDevice(1);
    EXPECT_FALSE(client.Has(ulLate, k_eNumber));
    m_properties.SetInt32Property(ulLate, k_eNumber, 5);
    EXPECT_EQ(client.GetInt32Property(ulLate, k_eNumber), 5);
}

TEST_F(Properties, AFixedSizeContainerFillsUpAndTravelsAsABlock) {
    std::array<uint32_t, 16> block{};
    PropertyContainerHandle_t ulWriter, ulReader;
    const auto Attach = [&] {
        return m_propertyManager.AttachFixedSizeContainer(&ulReader, block.data(), sizeof(block));
    };
    ASSERT_EQ(m_propertyManager.CreateFixedSizeContainer(&ulWriter, block.data(), sizeof(block)),
              TrackedProp_Success);
    EXPECT_EQ(m_properties.SetError(ulWriter, k_eNumber, TrackedProp_NotYetAvailable), 0);
    EXPECT_EQ(ErrorOf(ulWriter, k_eNumber), TrackedProp_NotYetAvailable);
    EXPECT_EQ(m_properties.SetInt32Property(ulWriter, k_eNumber, 9), TrackedProp_Success);
    EXPECT_EQ(m_properties.SetString(ulWriter, k_eText, "eleven char"), TrackedProp_Success);
    EXPECT_EQ(m_properties.Set(ulWriter, VendorProperty(0), true), TrackedProp_OutOfMemory);
    EXPECT_EQ(Attach(), TrackedProp_InvalidOperation);
    EXPECT_EQ(m_propertyManager.ReleaseFixedSizeContainer(ulWriter), TrackedProp_Success);
    EXPECT_EQ(m_propertyManager.ReleaseFixedSizeContainer(ulWriter), TrackedProp_InvalidContainer);

    ASSERT_EQ(Attach(), TrackedProp_Success);
    EXPECT_EQ(m_properties.GetInt32Property(ulReader, k_eNumber), 9);
    EXPECT_EQ(m_properties.GetString(ulReader, k_eText), "eleven char");
    EXPECT_EQ(m_properties.Erase(ulReader, k_eText), TrackedProp_PermissionDenied);

    constexpr size_t k_unEntryCountWord = 0, k_unFirstOffsetWord = 7;
    block[k_unFirstOffsetWord] = UINT32_MAX - 1;
    EXPECT_EQ(ErrorOf(ulReader, k_eNumber), TrackedProp_InvalidContainer);
    block[k_unEntryCountWord] = 1u << 28;
    EXPECT_EQ(Attach(), TrackedProp_InvalidOperation);
}

TEST_F(Properties, TheCorrectionImageIsAnnouncedOnlyWhenStored) {
    CMCStore store(m_propertyManager,
                   [this](const VREvent_t& event) { m_events.push_back(event); });
    uint32_t unWidth = 0, unHeight = 0, unChannels = 0;
    char rchPixels[8] = {};
    ETrackedPropertyError eError;
    const auto Get = [&](uint32_t unSize) {
        return store.GetMCImage(&unWidth, &unHeight, &unChannels, rchPixels, unSize, &eError);
    };

    m_properties.SetString(k_ulDevice, Prop_DisplayMCImageData_Binary, "text");
    EXPECT_EQ(store.SetMCImage(4, 1, 1, "abcd", 4), TrackedProp_WrongDataType);
    EXPECT_TRUE(m_events.empty());
    Get(8);
    EXPECT_EQ(eError, TrackedProp_WrongDataType);

    m_properties.Erase(k_ulDevice, Prop_DisplayMCImageData_Binary);
    EXPECT_EQ(store.SetMCImage(2, 3, 1, "abcdef", 6), TrackedProp_Success);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].eType, VREvent_MCImageUpdated);
    EXPECT_EQ(Get(2), 6u);
    EXPECT_EQ(eError, TrackedProp_BufferTooSmall);
    EXPECT_EQ(Get(8), 6u);
    EXPECT_EQ(std::tuple(eError, unWidth, unHeight, unChannels, std::string(rchPixels)),
              std::tuple(TrackedProp_Success, 2u, 3u, 1u, "abcdef"));
}

struct Client_t : CPropertyAccessor {
    Client_t() : CPropertyAccessor(&manager) { manager.Init(); }
    CClientPropertyManager manager;
};

CHILD_PROCESS(FillContainer) {
    const Client_t client;
    for (int32_t i = 0; i < 450; ++i)
        client.SetInt32Property(k_ulDevice, VendorProperty(i), i);
    return client.SetString(k_ulDevice, k_eText, std::string(3 * k_unLongTextSize, 'x'));
}

TEST_F(Properties, SegmentsOutliveTheirWriterAndGoWithTheContainer) {
    ASSERT_EQ(support::StartChild("FillContainer").Wait(), 0);
    for (int32_t i = 0; i < 450; ++i)
        ASSERT_EQ(m_properties.TryGet<int32_t>(k_ulDevice, VendorProperty(i)), i);
    EXPECT_TRUE(m_properties.GetString(k_ulDevice, k_eText) ==
                std::string(3 * k_unLongTextSize, 'x'));

    m_propertyManager.DestroySharedContainer(k_ulDevice);
    for (const auto& file : std::filesystem::recursive_directory_iterator(RunPath()))
        EXPECT_THAT(file.path().string(), Not(testing::HasSubstr("PC_100000000")));
}

TEST_F(Properties, AnEntryTableThatCannotBeMappedFailsReadsInsteadOfHidingEntries) {
    const uint32_t unEntries = k_unEntriesPerTableSegment + 1;
    for (uint32_t i = 0; i < unEntries; ++i)
        ASSERT_EQ(m_properties.SetInt32Property(k_ulDevice, VendorProperty(i), 1), 0);
    size_t unRemoved = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(RunPath()))
        unRemoved += file.path().filename().string().find("_table1") != std::string::npos &&
                     std::filesystem::remove(file.path());
    ASSERT_EQ(unRemoved, 1u);

    CClientPropertyManager manager;
    ASSERT_TRUE(manager.Init());
    const CPropertyAccessor client(&manager);
    for (const uint32_t unIndex : {0u, unEntries - 1, unEntries}) {
        ETrackedPropertyError eError;
        client.GetInt32Property(k_ulDevice, VendorProperty(unIndex), &eError);
        EXPECT_EQ(eError, TrackedProp_IPCReadFailure) << unIndex;
    }
}

CHILD_PROCESS(ReadFlippingText) {
    const Client_t client;
    char chLast = 0;
    for (int nFlips = 0; nFlips < 100;) {
        ETrackedPropertyError eError;
        const std::string sText = client.GetString(k_ulDevice, k_eText, &eError);
        // A writer that lost the processor for long looks like a dead one.
        if (eError == TrackedProp_IPCReadFailure)
            continue;
        if (eError != TrackedProp_Success || sText.size() != k_unLongTextSize ||
            sText.find_first_not_of(sText[0]) != std::string::npos) {
            return 1;
        }
        nFlips += std::exchange(chLast, sText[0]) != sText[0];
    }
    return 0;
}

TEST_F(Properties, ReadersNeverSeeHalfOfAValueThatCrossesSegments) {
    const std::string texts[] = {std::string(k_unLongTextSize, 'a'),
                                 std::string(k_unLongTextSize, 'b')};
    m_properties.SetString(k_ulDevice, k_eText, texts[0]);
    std::vector<support::CChildProcess> readers;
    for (int i = 0; i < 3; ++i)
        readers.push_back(support::StartChild("ReadFlippingText"));

    const os::CDeadline deadline = support::k_patience;
    for (size_t i = 0; !std::ranges::all_of(readers, &support::CChildProcess::HasExited); ++i) {
        ASSERT_FALSE(deadline.HasPassed());
        m_properties.SetString(k_ulDevice, k_eText, texts[i % 2]);
        // Some gaps are too short for a whole read, and some long enough.
        os::SleepFor(std::chrono::microseconds(i % 5 * 50));
    }
    for (auto& reader : readers)
        EXPECT_EQ(reader.Wait(), 0);
}

/// A writer that waits for the manager while its write section is open holds up every reader in
/// the meantime, and a reader of its own process that holds the manager waits in vain.
TEST_F(Properties, ReadersInTheWritersOwnProcessNeverWaitOutItsWrites) {
    m_properties.SetInt32Property(k_ulDevice, k_eNumber, 0);
    const support::CLogCapture log;
    std::atomic<bool> bWriting = true;
    std::atomic<int> nFailedReads = 0;
    std::vector<std::jthread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (bWriting)
                nFailedReads += ErrorOf(k_ulDevice, k_eNumber) != TrackedProp_Success;
        });
    }
    int nFailedWrites = 0;
    for (int32_t nValue = 1; nValue <= 100000 && nFailedReads == 0; ++nValue)
        nFailedWrites +=
            m_properties.SetInt32Property(k_ulDevice, k_eNumber, nValue) != TrackedProp_Success;
    bWriting = false;
    readers.clear();
    EXPECT_EQ(nFailedWrites, 0);
    EXPECT_EQ(nFailedReads, 0);
    EXPECT_FALSE(log.Contains("PropertyContainer")) << log.Text();
}

/// Is killed when its copy reaches the second segment.
CHILD_PROCESS(DieMidWrite) {
    auto* pchText = static_cast<char*>(mmap(nullptr, k_unLongTextSize, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    std::fill_n(pchText, k_unLongTextSize, 'b');
    mprotect(pchText + k_unStorageSegmentSize, k_unLongTextSize - k_unStorageSegmentSize,
             PROT_NONE);
    signal(SIGSEGV, [](int) { raise(SIGKILL); });
    return Client_t().Write(k_ulDevice, k_eText, pchText, k_unLongTextSize, k_unStringPropertyTag);
}

TEST_F(Properties, AWriterKilledMidWriteFailsReadersUntilTheNextWriterRecovers) {
    m_properties.SetString(k_ulDevice, k_eText, std::string(k_unLongTextSize, 'a'));
    m_properties.SetInt32Property(k_ulDevice, k_eNumber, 1);
    ASSERT_EQ(support::StartChild("DieMidWrite").Wait(), 128 + SIGKILL);
    EXPECT_EQ(ErrorOf(k_ulDevice, k_eNumber), TrackedProp_IPCReadFailure);

    const support::CLogCapture log;
    EXPECT_EQ(m_properties.Set(k_ulDevice, VendorProperty(0), true), TrackedProp_Success);
    EXPECT_TRUE(log.Contains("found and recovered a locked container"));
    EXPECT_EQ(m_properties.GetInt32Property(k_ulDevice, k_eNumber), 1);

    EXPECT_EQ(ErrorOf(k_ulDevice, k_eText), TrackedProp_IPCReadFailure) << "half a value";
    m_properties.SetString(k_ulDevice, k_eText, "whole");
    EXPECT_EQ(m_properties.GetString(k_ulDevice, k_eText), "whole");
}

/// A write that never ends, because its writer died or another process wrote the sequence word,
/// holds one read for the reader's patience; the reads after it fail at once until the next write.
TEST_F(Properties, AWriteThatNeverEndsIsWaitedForOnce) {
    m_properties.SetString(k_ulDevice, k_eText, std::string(k_unLongTextSize, 'a'));
    m_properties.SetInt32Property(k_ulDevice, k_eNumber, 1);
    ASSERT_EQ(support::StartChild("DieMidWrite").Wait(), 128 + SIGKILL);

    const support::CLogCapture log;
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(ErrorOf(k_ulDevice, k_eNumber), TrackedProp_IPCReadFailure);
    EXPECT_EQ(log.Count("High lock acquisition counters"), 1u) << log.Text();
    EXPECT_EQ(log.Count("a write has not ended"), 1u) << log.Text();

    EXPECT_EQ(m_properties.Set(k_ulDevice, VendorProperty(0), true), TrackedProp_Success);
    EXPECT_EQ(m_properties.GetInt32Property(k_ulDevice, k_eNumber), 1);
}

constexpr std::string_view k_svWrittenLate = "written at the end of the write";

/// Takes the device's write turn and marks a write, as a writer in the middle of it does, and
/// ends the write only when the parent says so: told "write", with one more value.
CHILD_PROCESS(WriteUntilTold) {
    const auto pContainer = CPropertyContainer::Create(
        CPropertyManager::SharedContainerName(k_ulDevice), EContainerOpenMode::Open);
    if (!pContainer || !pContainer->BeginWrite())
        return 1;
    support::TellParent("writing");
    bool bChanged = false;
    if (support::HearParent() == "write" &&
        pContainer->WriteProperty(VendorProperty(0), k_svWrittenLate.data(), k_svWrittenLate.size(),
                                  k_unStringPropertyTag, &bChanged) != 0)
        return 1;
    pContainer->EndWrite();
    return 0;
}

TEST_F(Properties, AWriterStoppedInItsWriteFailsOtherWritesUntilItGoesOn) {
    m_properties.SetInt32Property(k_ulDevice, k_eNumber, 1);
    auto writer = support::StartChild("WriteUntilTold");
    ASSERT_EQ(writer.ReadLine(), "writing");
    writer.Signal(os::ESignal::Stop);

    const support::CLogCapture log;
    // The first write waits for it within bounds, the next ones only try.
    for (int32_t n = 2; n < 4; ++n)
        EXPECT_EQ(m_properties.SetInt32Property(k_ulDevice, k_eNumber, n),
                  TrackedProp_IPCReadFailure);
    EXPECT_TRUE(m_propertyManager.DumpContainer(k_ulDevice).empty());
    EXPECT_EQ(log.Count("writes to it fail until it is free"), 1u) << log.Text();

    writer.Signal(os::ESignal::Continue);
    writer.WriteLine("end");
    ASSERT_EQ(writer.Wait(), 0);
    EXPECT_EQ(m_properties.SetInt32Property(k_ulDevice, k_eNumber, 4), TrackedProp_Success);
    EXPECT_EQ(m_properties.GetInt32Property(k_ulDevice, k_eNumber), 4);
    EXPECT_TRUE(log.Contains("its write lock is free again"));
    EXPECT_FALSE(log.Contains("a write has not ended")) << log.Text();
}

/// Holds the lock under which containers are made, as a process in the middle of making one
/// does, until it is stopped and killed.
CHILD_PROCESS(HoldContainerCreation) {
    const auto pCreation = CreateNamespacedMutex("PropertyContainerCreation");
    if (!pCreation || !pCreation->Wait(1000))
        return 1;
    support::TellParent("holding");
    support::HearParent();
    return 0;
}

// A process that is stopped while it makes a container, and then killed, fails no other process's
// start: the server still makes the containers of its devices and clients, and those open them.
TEST_F(Properties, AProcessStoppedWhileItMakesAContainerHoldsUpNoOtherContainer) {
    auto holder = support::StartChild("HoldContainerCreation");
    ASSERT_EQ(holder.ReadLine(), "holding");
    holder.Signal(os::ESignal::Stop);

    const support::CLogCapture log;
    CClientPropertyManager manager;
    ASSERT_TRUE(manager.Init());
    const CPropertyAccessor client(&manager);
    for (const TrackedDeviceIndex_t unDevice : {1u, 2u}) {
        SCOPED_TRACE(unDevice);
        const auto ulDevice = MakeContainerHandle(ContainerKind_TrackedDevice, unDevice);
        ASSERT_EQ(m_propertyManager.CreateSharedContainer(ulDevice), TrackedProp_Success);
        EXPECT_EQ(m_properties.SetInt32Property(ulDevice, k_eNumber, int32_t(unDevice)),
                  TrackedProp_Success);
        EXPECT_EQ(client.GetInt32Property(ulDevice, k_eNumber), int32_t(unDevice));
    }
    EXPECT_FALSE(client.Has(MakeContainerHandle(ContainerKind_TrackedDevice, 3), k_eNumber))
        << "a client made a container by asking";
    EXPECT_EQ(log.Count("containers are opened without it"), 2u) << log.Text();

    holder.Kill();
    static_cast<void>(holder.Wait());
    const auto ulLater = MakeContainerHandle(ContainerKind_TrackedDevice, 4);
    EXPECT_EQ(m_propertyManager.CreateSharedContainer(ulLater), TrackedProp_Success);
    EXPECT_TRUE(log.Contains("PropertyContainerCreation is free again")) << log.Text();
}

/// What the header's file holds, whatever this process maps in its place; zeros while it is short.
struct HeaderInFile_t {
    uint32_t unSequence = 0;
    uint32_t unEntryCount = 0;
    uint32_t unStorageSize = 0;
};

HeaderInFile_t ReadHeaderFile(const std::string& sHeader) {
    std::array<uint32_t, sizeof(PropertyHeader_t) / sizeof(uint32_t)> words{};
    std::ifstream file(sHeader, std::ios::binary);
    file.read(reinterpret_cast<char*>(words.data()), sizeof words);
    if (!file)
        return {};
    const auto Word = [&](size_t unOffset) { return words[unOffset / sizeof(uint32_t)]; };
    return {.unSequence = Word(offsetof(PropertyHeader_t, unSequence)),
            .unEntryCount = Word(offsetof(PropertyHeader_t, unEntryCount)),
            .unStorageSize = Word(offsetof(PropertyHeader_t, unStorageSize))};
}

uint32_t EntryCountInFile(const std::string& sHeader) {
    return ReadHeaderFile(sHeader).unEntryCount;
}

constexpr int32_t k_nNumber = 7;
const std::string k_sText(40, 'a');

/// A process that opens the container only after its header was made anew.
CHILD_PROCESS(ReadValuesOnce) {
    const Client_t client;
    return client.GetString(k_ulDevice, k_eText) == k_sText &&
                   client.GetInt32Property(k_ulDevice, k_eNumber) == k_nNumber
               ? 0
               : 1;
}

} // namespace

/// Another process cut the header short: it is made anew as zero, while the entries and the
/// stored values are still there. A driver that updates a value at every frame stores it again,
/// the values that it did not write again read as before, and a new value takes none's place.
TEST_F(Properties, ValuesOutliveTheirCutHeaderAndAreWrittenAgain) {
    const std::string sText(40, 'a');
    const std::string sOther(60, 'b');
    const auto eOther = VendorProperty(1);
    ASSERT_EQ(m_properties.SetString(k_ulDevice, k_eText, sText), TrackedProp_Success);
    ASSERT_EQ(m_properties.SetString(k_ulDevice, eOther, sOther), TrackedProp_Success);
    const std::string sHeader = HeaderFile();
    ASSERT_FALSE(sHeader.empty());

    const std::string sRewritten(40, 'c');
    ASSERT_EQ(truncate(sHeader.c_str(), 0), 0);
    // Until the watcher maps the remade file again, this process writes to the pages that stand in
    // for it, and those go: only a count that reached the file shows a write to the remade header.
    ASSERT_TRUE(support::WaitFor([&] {
        return m_properties.SetString(k_ulDevice, k_eText, sRewritten) == TrackedProp_Success &&
               std::filesystem::file_size(sHeader) == sizeof(PropertyHeader_t) &&
               EntryCountInFile(sHeader) == 2 &&
               m_properties.GetString(k_ulDevice, k_eText) == sRewritten;
    }));
    EXPECT_EQ(m_properties.GetString(k_ulDevice, eOther), sOther);

    const std::string sNew(50, 'd');
    ASSERT_EQ(m_properties.SetString(k_ulDevice, VendorProperty(2), sNew), TrackedProp_Success);
    EXPECT_EQ(m_properties.GetString(k_ulDevice, VendorProperty(2)), sNew);
    EXPECT_EQ(m_properties.GetString(k_ulDevice, k_eText), sRewritten);
    EXPECT_EQ(m_properties.GetString(k_ulDevice, eOther), sOther);
}

/// Another process cut the header short, and nobody writes: the writer counts it again in the
/// file as soon as it is whole, so that the values read as before, here and in a process that
/// opens the container only now. The sequence word goes on after the one that readers last saw,
/// which they must not take for unchanged.
TEST_F(Properties, ACutHeaderIsCountedAgainWithoutAWrite) {
    ASSERT_EQ(m_properties.SetString(k_ulDevice, k_eText, k_sText), TrackedProp_Success);
    ASSERT_EQ(m_properties.SetInt32Property(k_ulDevice, k_eNumber, k_nNumber), TrackedProp_Success);
    const std::string sHeader = HeaderFile();
    ASSERT_FALSE(sHeader.empty());
    const HeaderInFile_t before = ReadHeaderFile(sHeader);
    ASSERT_EQ(before.unEntryCount, 2u);

    ASSERT_EQ(truncate(sHeader.c_str(), 0), 0);
    // Only the file is looked at, so that nothing of this process writes or reads the block.
    HeaderInFile_t after;
    EXPECT_TRUE(support::WaitFor([&] {
        after = ReadHeaderFile(sHeader);
        return std::filesystem::file_size(sHeader) == sizeof(PropertyHeader_t) &&
               after.unEntryCount == before.unEntryCount && after.unSequence % 2 == 0 &&
               after.unSequence != 0;
    })) << after.unEntryCount
        << " entries, sequence " << after.unSequence;
    EXPECT_GT(after.unSequence, before.unSequence);
    EXPECT_EQ(after.unStorageSize, before.unStorageSize);

    EXPECT_EQ(m_properties.GetString(k_ulDevice, k_eText), k_sText);
    EXPECT_EQ(m_properties.GetInt32Property(k_ulDevice, k_eNumber), k_nNumber);
    EXPECT_EQ(support::StartChild("ReadValuesOnce").Wait(), 0);
}

/// The header was made anew as zeros, and the watcher is yet to have this process write it again:
/// a read of a stored value counts it again from the table and is answered as before.
TEST_F(Properties, AReadBeforeTheRemadeHeaderIsWrittenAgainCountsItItself) {
    ASSERT_EQ(m_properties.SetString(k_ulDevice, k_eText, k_sText), TrackedProp_Success);
    ASSERT_EQ(m_properties.SetInt32Property(k_ulDevice, k_eNumber, k_nNumber), TrackedProp_Success);
    const std::string sHeader = HeaderFile();
    ASSERT_FALSE(sHeader.empty());
    // The watcher sees the change, and waits at the door for as long as the test reads.
    const support::CRemakeLock remaking(sHeader);
    ASSERT_TRUE(remaking.IsHeld());
    {
        // Zeros in place, the size kept: a remade block before this process writes it again.
        std::fstream file(sHeader, std::ios::binary | std::ios::in | std::ios::out);
        const std::array<char, sizeof(PropertyHeader_t)> zeros{};
        file.write(zeros.data(), zeros.size());
        ASSERT_TRUE(file.good());
    }
    ASSERT_EQ(ReadHeaderFile(sHeader).unStorageSize, 0u);

    const support::CLogCapture log;
    EXPECT_EQ(m_properties.GetString(k_ulDevice, k_eText), k_sText);
    EXPECT_EQ(m_properties.GetInt32Property(k_ulDevice, k_eNumber), k_nNumber);
    EXPECT_EQ(ReadHeaderFile(sHeader).unEntryCount, 2u);
    EXPECT_FALSE(log.Contains("Unable to read")) << log.Text();
}

/// What a process that has gone wrote, in more than one segment of table and storage, is known
/// only to the table: the first read that finds no writer counts it again.
TEST_F(Properties, ACutHeaderIsCountedAgainFromTheTableByTheFirstRead) {
    ASSERT_EQ(support::StartChild("FillContainer").Wait(), 0);
    const std::string sHeader = HeaderFile();
    ASSERT_EQ(truncate(sHeader.c_str(), 0), 0);
    EXPECT_TRUE(support::WaitFor([&] {
        return std::filesystem::file_size(sHeader) == sizeof(PropertyHeader_t) &&
               m_properties.TryGet<int32_t>(k_ulDevice, VendorProperty(449)) == 449;
    }));
    for (int32_t i = 0; i < 450; ++i)
        ASSERT_EQ(m_properties.TryGet<int32_t>(k_ulDevice, VendorProperty(i)), i);
    EXPECT_TRUE(m_properties.GetString(k_ulDevice, k_eText) ==
                std::string(3 * k_unLongTextSize, 'x'));
}

/// The cut falls into another process's write. Its mark stands on the header made anew for as
/// long as it writes, and what it writes then lies after every value; once it ends, readers are
/// answered at once, with nothing left to wait for.
TEST_F(Properties, AWriteThatACutFellIntoEndsForItsReaders) {
    ASSERT_EQ(m_properties.SetString(k_ulDevice, k_eText, k_sText), TrackedProp_Success);
    ASSERT_EQ(m_properties.SetInt32Property(k_ulDevice, k_eNumber, k_nNumber), TrackedProp_Success);
    auto writer = support::StartChild("WriteUntilTold");
    ASSERT_EQ(writer.ReadLine(), "writing");
    const std::string sHeader = HeaderFile();
    ASSERT_EQ(truncate(sHeader.c_str(), 0), 0);
    EXPECT_TRUE(support::WaitFor([&] {
        return std::filesystem::file_size(sHeader) == sizeof(PropertyHeader_t) &&
               ReadHeaderFile(sHeader).unSequence % 2 == 1;
    }));

    const support::CLogCapture log;
    writer.WriteLine("write");
    ASSERT_EQ(writer.Wait(), 0);
    EXPECT_EQ(ErrorOf(k_ulDevice, k_eNumber), TrackedProp_Success);
    EXPECT_EQ(m_properties.GetString(k_ulDevice, VendorProperty(0)), k_svWrittenLate);
    EXPECT_EQ(m_properties.GetString(k_ulDevice, k_eText), k_sText);
    EXPECT_EQ(m_properties.GetInt32Property(k_ulDevice, k_eNumber), k_nNumber);
    EXPECT_FALSE(log.Contains("High lock acquisition counters")) << log.Text();
    EXPECT_FALSE(log.Contains("a write has not ended")) << log.Text();
}
