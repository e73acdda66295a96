/*
 * Checks that textures, buffers and fences shared by handle keep their contents and their
 * ownership across devices and processes. A child process makes or opens a resource and tells its
 * handle as a line of text; the test opens that handle and steers the child through further lines
 * or through the keys of a keyed mutex. Closing a child's input lets it end in good order, while
 * killing it shows what becomes of the things it held. Other tests need no child and use a second
 * device in the same process, since a mutex is owned by a device.
 */
#include "painter.h"

#include "gpu/interop.h"
#include "gpu/sharing/sharedrecord.h"
#include "os/runfolder.h"
#include "os/sharedmemory.h"

#include <cstring>
#include <unistd.h>

namespace {

constexpr uint32_t k_unFrames = 1000;
// 16384 bytes, which the writer fills in two updates, at byte 0 and at byte 8192.
constexpr uint32_t k_unBufferWords = 4096;

// Spreads the number over two channels, because 1000 frames do not fit in one: frame 999 is 0x3E7
// and gives red 231 and green 3.
Rgba_t Encode(uint32_t unFrame) {
    return {uint8_t(unFrame), uint8_t(unFrame >> 8), 0, 255};
}

// Throws when the child ended without a line, so the test fails here instead of opening a made-up
// handle.
SharedHandle_t ToHandle(const std::optional<std::string>& sLine) {
    return std::stoul(sLine.value());
}

/// Writes each frame's number all over a texture and a buffer, each under its own mutex.
CHILD_PROCESS(WriteFrames) {
    CPainter painter;
    const auto pTexture = painter.CreateTarget(64, 64, Misc_SharedKeyedMutex);
    const auto pBuffer = painter.m_pDevice->CreateBuffer(
        {.unSize = k_unBufferWords * 4, .unMiscFlags = Misc_SharedKeyedMutex});
    painter.Begin(*pTexture);
    // Frame 0 is released with key 0, so the writer itself takes the mutex again for frame 1. That
    // one is released with key 1, which only the reader asks for, and frame 2 has to wait until
    // the reader gives key 0 back.
    const auto write = [&](uint32_t unFrame) {
        EXPECT_EQ(pTexture->GetKeyedMutex()->AcquireSync(0, k_patience), EResult::Ok);
        // Blue goes out in a submission of its own before the real colour, so a reader let in too
        // early would see a colour that encodes no frame.
        painter.Draw({.tint = k_blue});
        painter.m_pContext->Flush();
        painter.Draw({.tint = Encode(unFrame)});
        EXPECT_EQ(pTexture->GetKeyedMutex()->ReleaseSync(unFrame % 2), EResult::Ok);

        // Two updates of half the buffer each, so a reader let in between them would find two
        // different numbers.
        const std::vector<uint32_t> half(k_unBufferWords / 2, unFrame);
        EXPECT_EQ(pBuffer->GetKeyedMutex()->AcquireSync(0, k_patience), EResult::Ok);
        for (const uint32_t unOffset : {0u, k_unBufferWords * 2})
            painter.m_pContext->UpdateBuffer(*pBuffer, unOffset, std::as_bytes(std::span(half)));
        EXPECT_EQ(pBuffer->GetKeyedMutex()->ReleaseSync(unFrame % 2), EResult::Ok);
    };
    // The texture's handle goes first and the buffer's second; the reader opens them in that
    // order.
    TellParent(std::to_string(pTexture->GetSharedHandle()));
    TellParent(std::to_string(pBuffer->GetSharedHandle()));
    for (uint32_t unFrame = 0; unFrame < k_unFrames; ++unFrame)
        write(unFrame);
    // Keeps the painter and both resources alive until the parent closes the input, which it does
    // after checking the last frame.
    HearParent();
    return 0;
}

// The writer hands every odd frame over with key 1, so the reader knows which one it must see.
TEST_F(Gpu, AReaderInAnotherProcessNeverSeesATornOrOlderFrame) {
    auto writer = StartChild("WriteFrames");
    const auto pTexture = m_pDevice->OpenSharedTexture(ToHandle(writer.ReadLine()));
    const auto pBuffer = m_pDevice->OpenSharedBuffer(ToHandle(writer.ReadLine()));
    ASSERT_TRUE(pTexture && pBuffer);

    // Visits the odd frames 1 to 999. An older frame has another colour and another number, so the
    // exact comparisons catch it as well as a torn one.
    for (uint32_t unFrame = 1; unFrame < k_unFrames; unFrame += 2) {
        ASSERT_EQ(pTexture->GetKeyedMutex()->AcquireSync(1, k_patience), EResult::Ok);
        ASSERT_TRUE(ReadPicture(*pTexture).IsAll(Encode(unFrame)));
        ASSERT_EQ(pTexture->GetKeyedMutex()->ReleaseSync(0), EResult::Ok);

        ASSERT_EQ(pBuffer->GetKeyedMutex()->AcquireSync(1, k_patience), EResult::Ok);
        const std::vector<uint32_t> expected(k_unBufferWords, unFrame);
        ASSERT_EQ(std::memcmp(ReadBytes(*pBuffer).data(), expected.data(), k_unBufferWords * 4), 0);
        ASSERT_EQ(pBuffer->GetKeyedMutex()->ReleaseSync(0), EResult::Ok);
    }
    writer.CloseInput();
    EXPECT_EQ(writer.Wait(), 0) << writer.ReadAll();
}

/// Makes a green texture, or opens the one named, and says its handle, or 0. Then acquires its
/// mutex with key 0 whenever told to, or releases it with key 0 when told "release".
CHILD_PROCESS(HoldTexture) {
    CPainter painter;
    const auto pTexture =
        arguments.empty()
            ? painter.CreateTexture(
                  {.unWidth = 1, .unHeight = 1, .unMiscFlags = Misc_SharedKeyedMutex}, {k_green})
            : painter.m_pDevice->OpenSharedTexture(ToHandle(arguments[0]));
    if (!pTexture) {
        TellParent("0");
        return 1;
    }
    // The upload of the green texel has to be finished before the handle is told, because a test
    // may read the texture without taking the mutex.
    painter.m_pContext->WaitForIdle();
    TellParent(std::to_string(pTexture->GetSharedHandle()));
    IKeyedMutex& mutex = *pTexture->GetKeyedMutex();
    // Each command gets one line in reply, so a parent that has read the reply knows that the call
    // is over. Closing the input ends the loop and the process, which lets go of the texture.
    while (const auto sCommand = HearParent())
        TellParent(GetResultName(*sCommand == "release" ? mutex.ReleaseSync(0)
                                                        : mutex.AcquireSync(0, k_patience)));
    return 0;
}

TEST_F(Gpu, AHandleOpensForAsLongAsAnyProcessHoldsTheResource) {
    for (const bool bKilled : {false, true}) {
        // Waits for the exit in both cases, so that the process is really gone before the next
        // step. The exit code counts only for a process that was not killed.
        const auto end = [&](CChildProcess& process) {
            bKilled ? process.Kill() : process.CloseInput();
            EXPECT_TRUE(process.Wait() == 0 || bKilled);
        };
        auto creator = StartChild("HoldTexture");
        const SharedHandle_t hShared = ToHandle(creator.ReadLine());
        // The holder has to have the texture open before the creator ends, or nothing would keep
        // the resource.
        auto holder = StartChild("HoldTexture", {std::to_string(hShared)});
        ASSERT_EQ(ToHandle(holder.ReadLine()), hShared);
        end(creator);

        auto pTexture = m_pDevice->OpenSharedTexture(hShared);
        ASSERT_TRUE(pTexture);
        EXPECT_TRUE(ReadPicture(*pTexture).IsAll(k_green));
        // The handle names a texture, so this logs the first of the two errors expected below.
        EXPECT_FALSE(m_pDevice->OpenSharedBuffer(hShared));
        // The test's own reference has to go as well, or this process would keep the handle open
        // after the holder's end.
        pTexture = nullptr;
        end(holder);

        EResult eResult = EResult::Ok;
        EXPECT_FALSE(m_pDevice->OpenSharedTexture(hShared, &eResult));
        EXPECT_EQ(eResult, EResult::NotFound);
        // Also empties the log, which the next round and the painter's destructor need.
        EXPECT_THAT(m_log.TakeErrors(), testing::ElementsAre(testing::HasSubstr("another kind"),
                                                             testing::HasSubstr("handle 0x")));
    }
}

TEST_F(Gpu, AKilledOwnerAbandonsTheMutex) {
    for (const bool bOwnerIsCreator : {false, true}) {
        CRef<ITexture> pTexture;
        Arguments arguments;
        // Without an argument the child makes the texture itself, so the killed owner is once a
        // mere opener and once the creator.
        if (!bOwnerIsCreator) {
            pTexture = CreateTarget(1, 1, Misc_SharedKeyedMutex);
            arguments.push_back(std::to_string(pTexture->GetSharedHandle()));
        }
        auto owner = StartChild("HoldTexture", arguments);
        // Where the test made the texture, its device gets that same texture back; otherwise this
        // opens the child's.
        pTexture = m_pDevice->OpenSharedTexture(ToHandle(owner.ReadLine()));
        IKeyedMutex& mutex = *pTexture->GetKeyedMutex();
        owner.WriteLine("acquire");
        ASSERT_EQ(owner.ReadLine(), "Ok");

        EXPECT_EQ(mutex.ReleaseSync(0), EResult::InvalidCall);
        EXPECT_EQ(mutex.AcquireSync(0, 30ms), EResult::Timeout);
        owner.Signal(os::ESignal::Kill);
        // Nothing waits for the child's exit first: its death alone has to end this endless wait.
        EXPECT_EQ(mutex.AcquireSync(0, k_infinite), EResult::Abandoned);

        // Abandoned still hands over the mutex, so the test may draw and release. The next acquire
        // then gives a plain Ok, as the mutex has recovered.
        Begin(*pTexture);
        Draw({.tint = k_red});
        EXPECT_EQ(mutex.ReleaseSync(0), EResult::Ok);
        EXPECT_EQ(mutex.AcquireSync(0, k_patience), EResult::Ok);
        EXPECT_TRUE(ReadPicture(*pTexture).IsAll(k_red));
    }
}

// Another process cuts the handle's record short. Made anew, it names again what it describes,
// who holds the mutex and who hands out the memory; a mutex that nobody held then goes to whoever
// asks first, since the key that it was left with is lost.
TEST_F(Gpu, AHandleCutShortKeepsItsMutexOwnerAndOpensAgain) {
    // Once to an empty file and once to a single byte.
    for (const off_t nCutTo : {0, 1}) {
        SCOPED_TRACE(nCutTo);
        const auto pTexture = CreateTarget(1, 1, Misc_SharedKeyedMutex);
        const SharedHandle_t hShared = pTexture->GetSharedHandle();
        IKeyedMutex& mutex = *pTexture->GetKeyedMutex();
        auto holder = StartChild("HoldTexture", {std::to_string(hShared)});
        ASSERT_EQ(ToHandle(holder.ReadLine()), hShared);
        holder.WriteLine("acquire");
        ASSERT_EQ(holder.ReadLine(), "Ok");

        const auto record = os::CSharedMemory::Open(GetRecordName(hShared));
        ASSERT_TRUE(record);
        // A reference into the mapped record, not a copy, so later reads see what other processes
        // change there.
        const SyncState_t& sync = static_cast<const SharedRecord_t*>(record->Data())->sync;
        const uint64_t ulHolder = sync.ulOwner;
        const std::string sPath =
            *os::GetRunFolder() + "/" + os::RunFileName(GetRecordName(hShared), ".shared");
        // Cuts the file by its path, past the record's own interface, and returns once it has been
        // made anew with the expected owner.
        const auto CutAndWait = [&](uint64_t ulOwnerAfter) {
            // Taken before the cut, since a quick repair would otherwise be counted already and
            // the wait would miss it. The owner alone proves nothing: in the first call it is the
            // same before and after.
            const unsigned unChanges = record->ChangeCount();
            ASSERT_EQ(truncate(sPath.c_str(), nCutTo), 0);
            ASSERT_TRUE(WaitFor(
                [&] { return record->ChangeCount() > unChanges && sync.ulOwner == ulOwnerAfter; }));
        };
        CutAndWait(ulHolder);

        EXPECT_EQ(mutex.AcquireSync(0, 30ms), EResult::Timeout) << "the holder's still";
        EXPECT_EQ(mutex.ReleaseSync(0), EResult::InvalidCall);
        // A process that has not seen the handle before can open it only if the new record
        // describes the texture again.
        auto opener = StartChild("HoldTexture", {std::to_string(hShared)});
        EXPECT_EQ(ToHandle(opener.ReadLine()), hShared);
        holder.WriteLine("release");
        EXPECT_EQ(holder.ReadLine(), "Ok");
        EXPECT_EQ(mutex.AcquireSync(0, k_patience), EResult::Ok);
        // Leaves the mutex free under key 1, which matters for the acquire with key 0 below.
        EXPECT_EQ(mutex.ReleaseSync(1), EResult::Ok);
        // A release may return before it takes effect, so the cut has to wait until the record
        // shows no owner.
        ASSERT_TRUE(WaitFor([&] { return sync.ulOwner == SyncState_t::k_ulFree; }));

        CutAndWait(SyncState_t::k_ulAbandoned);
        // Had key 1 survived, asking for key 0 would time out. Since it is lost, the holder gets
        // the mutex at once, with the warning that it was abandoned.
        holder.WriteLine("acquire");
        EXPECT_EQ(holder.ReadLine(), "Abandoned");
        for (CChildProcess* pChild : {&holder, &opener}) {
            pChild->CloseInput();
            EXPECT_EQ(pChild->Wait(), 0);
        }
    }
}

TEST_F(Gpu, AFenceCutShortKeepsItsValue) {
    const auto pFence = m_pDevice->CreateFence(0, true);
    m_pContext->Signal(*pFence, 7);
    ASSERT_TRUE(pFence->WaitForValue(7, k_patience));
    const auto record = os::CSharedMemory::Open(GetRecordName(pFence->GetSharedHandle()));
    ASSERT_TRUE(record);
    const std::string sPath = *os::GetRunFolder() + "/" +
                              os::RunFileName(GetRecordName(pFence->GetSharedHandle()), ".shared");
    ASSERT_EQ(truncate(sPath.c_str(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return record->ChangeCount() > 0; }));
    // A record made anew with the fence's initial value of 0 would let this wait run out.
    EXPECT_TRUE(pFence->WaitForValue(7, k_patience));
    // A new device has to find the fence through the record, not through anything it already
    // holds.
    EXPECT_TRUE(CreateDevice()->OpenSharedFence(pFence->GetSharedHandle()));
}

TEST_F(Gpu, TheMutexBelongsToADevice) {
    auto pTexture = CreateTarget(1, 1, Misc_SharedKeyedMutex);
    auto pAgain = m_pDevice->OpenSharedTexture(pTexture->GetSharedHandle());
    // The texture stays usable although nothing else here keeps its device.
    const auto pOther = CreateDevice()->OpenSharedTexture(pTexture->GetSharedHandle());
    // The device opens its own texture as that very texture, its memory mapped once.
    EXPECT_EQ(pAgain.Get(), pTexture.Get());
    EXPECT_NE(pOther.Get(), pTexture.Get());
    ASSERT_EQ(pTexture->GetKeyedMutex()->AcquireSync(0, 0s), EResult::Ok);
    // Holding it already, the device may not acquire it twice, whichever reference it uses. The
    // other device is merely kept waiting, although it is on the same thread.
    EXPECT_EQ(pAgain->GetKeyedMutex()->AcquireSync(0, 0s), EResult::InvalidCall);
    EXPECT_EQ(pOther->GetKeyedMutex()->ReleaseSync(0), EResult::InvalidCall);
    EXPECT_EQ(pOther->GetKeyedMutex()->AcquireSync(0, 0s), EResult::Timeout);
    // One of two references to the same texture, so the mutex stays held; only dropping the last
    // one abandons it.
    pTexture = nullptr;
    EXPECT_EQ(pOther->GetKeyedMutex()->AcquireSync(0, 0s), EResult::Timeout);
    pAgain = nullptr;
    EXPECT_EQ(pOther->GetKeyedMutex()->AcquireSync(0, 0s), EResult::Abandoned);
}

// On a device on the processor each device maps the memory of its own, and the maker gives
// back the pages of its mapping: what another device draws must still reach it, and the zeros.
TEST_F(Gpu, ATextureWhosePagesTheMakerGaveBackStillShowsWhatEachDeviceDrew) {
    // Shared without a mutex, so the waits for idle below are what puts one device's drawing
    // before the other's reading.
    const auto pTexture = CreateTarget(64, 64, Misc_Shared);
    EXPECT_TRUE(ReadPicture(*pTexture).IsAll({0, 0, 0, 0}));

    CPainter other;
    const auto pOpened = other.m_pDevice->OpenSharedTexture(pTexture->GetSharedHandle());
    ASSERT_TRUE(pOpened);
    other.Begin(*pOpened);
    other.Draw({.tint = k_blue});
    ASSERT_EQ(other.m_pContext->WaitForIdle(k_patience), EResult::Ok);
    // The maker's mapping has to fetch its pages again, and must then find the blue that the other
    // device drew.
    GiveBackMappedPages(*pTexture);
    EXPECT_TRUE(ReadPicture(*pTexture).IsAll(k_blue));

    Begin(*pTexture);
    Draw({.tint = k_green});
    ASSERT_EQ(m_pContext->WaitForIdle(k_patience), EResult::Ok);
    GiveBackMappedPages(*pTexture);
    // The same the other way round: the maker's drawing has to outlive its given-back pages, for
    // the other device and for itself.
    EXPECT_TRUE(ReadPicture(*pOpened).IsAll(k_green));
    EXPECT_TRUE(ReadPicture(*pTexture).IsAll(k_green));
}

TEST_F(Gpu, AFenceHoldsWorkAndReleasesBackWithoutBlockingTheCaller) {
    const auto pOtherDevice = CreateDevice();
    const auto pFence = m_pDevice->CreateFence(0, true);
    const auto pTexture = CreateTarget(1, 1, Misc_SharedKeyedMutex);
    const auto pOtherFence = pOtherDevice->OpenSharedFence(pFence->GetSharedHandle());
    const auto pOtherTexture = pOtherDevice->OpenSharedTexture(pTexture->GetSharedHandle());
    const auto pDone = m_pDevice->CreateQuery(EQueryType::Event);

    ASSERT_EQ(pTexture->GetKeyedMutex()->AcquireSync(0, 0s), EResult::Ok);
    // Holds back on the GPU what is recorded from here on, while the calls themselves return at
    // once.
    m_pContext->Wait(*pFence, 5);
    Begin(*pTexture);
    Draw({.tint = k_red});
    m_pContext->IssueQuery(*pDone);
    ASSERT_EQ(pTexture->GetKeyedMutex()->ReleaseSync(0), EResult::Ok);
    // For its own device the mutex is given up already, although other devices cannot have it
    // until the held work is done.
    EXPECT_EQ(pTexture->GetKeyedMutex()->ReleaseSync(0), EResult::InvalidCall);
    m_pContext->Signal(*pFence, 6);

    // 4 is less than the awaited 5, so the draw, the query and the release all stay held.
    pOtherDevice->GetImmediateContext().Signal(*pOtherFence, 4);
    EXPECT_EQ(pOtherTexture->GetKeyedMutex()->AcquireSync(0, 50ms), EResult::Timeout);
    EXPECT_EQ(m_pContext->GetQueryData(*pDone), EResult::NotReady);
    EXPECT_TRUE(ReadPicture(*pOtherTexture).IsAll({}));

    pOtherDevice->GetImmediateContext().Signal(*pOtherFence, 5);
    EXPECT_EQ(pOtherTexture->GetKeyedMutex()->AcquireSync(0, k_patience), EResult::Ok);
    EXPECT_TRUE(ReadPicture(*pOtherTexture).IsAll(k_red));
    // The signal of 6 was recorded after the query, so once it arrives the query must be ready
    // too.
    EXPECT_TRUE(pOtherFence->WaitForValue(6, k_patience));
    EXPECT_EQ(m_pContext->GetQueryData(*pDone), EResult::Ok);

    // A wait that is never answered must not keep the device from ending.
    m_pContext->Wait(*pFence, 100);
    // Puts work behind that wait, so that the device ends with something still held.
    Draw({});
}

TEST_F(Gpu, WorkHeldBehindAnUnansweredFenceHangsNeitherRecordingNorAMap) {
    // More batches than are in flight while the GPU keeps up, so that recording must go on while
    // none of them can finish.
    constexpr uint32_t k_unBatches = 34;
    const auto pOtherDevice = CreateDevice();
    const auto pFence = m_pDevice->CreateFence(0, true);
    const auto pOtherFence = pOtherDevice->OpenSharedFence(pFence->GetSharedHandle());
    const auto pTarget = CreateTarget(1, 1);
    const auto pStaging = m_pDevice->CreateTexture(
        {1, 1, 1, 1, EFormat::R8G8B8A8_UNorm, 1, EUsage::Staging, 0, CpuAccess_Read});

    m_pContext->Wait(*pFence, 1);
    Begin(*pTarget);
    // Counts from 1, and each batch overwrites both the target and the staging texture, so the
    // value left at the end tells whether the last batch ran.
    for (uint32_t unBatch = 1; unBatch <= k_unBatches; ++unBatch) {
        Draw({.tint = Encode(unBatch)});
        m_pContext->CopyResource(*pStaging, *pTarget);
        m_pContext->Flush();
    }
    Mapped_t mapped;
    // The copy into the texture cannot finish before the fence is signalled, so a read has to give
    // up with an error instead of waiting for good.
    EXPECT_EQ(m_pContext->Map(*pStaging, 0, EMapType::Read, mapped), EResult::NotReady);
    EXPECT_THAT(m_log.TakeErrors(), testing::ElementsAre(testing::HasSubstr("staging")));
    EXPECT_THAT(m_log.TakeWarnings(),
                testing::Contains(testing::HasSubstr("recording goes on in one more")));

    pOtherDevice->GetImmediateContext().Signal(*pOtherFence, 1);
    // With the fence answered, the same call waits for the pending copies and succeeds.
    ASSERT_EQ(m_pContext->Map(*pStaging, 0, EMapType::Read, mapped), EResult::Ok);
    Rgba_t read;
    std::memcpy(&read, mapped.pData, sizeof read);
    m_pContext->Unmap(*pStaging, 0);
    // Batch 34 encodes as red 34 and green 0; a smaller red would mean that the map did not wait
    // for the last copy.
    EXPECT_EQ(read, Encode(k_unBatches));
}

} // namespace
