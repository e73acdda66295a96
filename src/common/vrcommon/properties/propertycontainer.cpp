#include "vrcommon/properties/propertycontainer.h"

#include "os/clock.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/log.h"
#include "vrcore/nodestroy.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

using namespace vr;

namespace {

constexpr uint32_t k_unWriteInProgress = 1;

/// How long one read waits for writers.
class CReaderPatience {
public:
    // A reader that yielded once or twice to a writer is usual on a busy machine, and a pose read
    // must not format a log line for it: only a wait of many milliseconds is worth one.
    ~CReaderPatience() {
        if (m_unRests > k_unRestsWorthReporting || m_unRepeats > k_unQuietRepeats) [[unlikely]] {
            LogInfo("PropertyContainer: High lock acquisition counters: sp:%u yd:%u re:%u\n",
                    m_unSpins, m_unRests, m_unRepeats);
        }
    }

    /// The sequence word once no write runs; nothing when that takes too long. A write that
    /// outlasted one reader's patience is not waited for again while the word stays the same: its
    /// writer has died, or another process wrote the word, and every read would wait in vain.
    std::optional<uint32_t> AwaitQuiet(const PropertyHeader_t& header, std::string_view svName,
                                       std::atomic<uint32_t>& unGivenUpOn) {
        for (;;) {
            const uint32_t unSequence = header.unSequence.load(std::memory_order_acquire);
            if (!(unSequence & k_unWriteInProgress))
                return unSequence;
            if (unSequence == unGivenUpOn.load(std::memory_order_relaxed))
                return std::nullopt;
            if (++m_unSpins <= k_unMostSpins)
                continue;
            if (++m_unRests > k_unMostRests) {
                if (unGivenUpOn.exchange(unSequence, std::memory_order_relaxed) != unSequence) {
                    LogWithLevel(LogLevel_Warning,
                                 "PropertyContainer %.*s: a write has not ended at sequence %x; "
                                 "reads fail until the next write\n",
                                 static_cast<int>(svName.size()), svName.data(), unSequence);
                }
                return std::nullopt;
            }
            os::SleepFor(std::chrono::milliseconds(std::min(m_unRests, k_unLongestRestMs)));
        }
    }

    void CountRepeat() { ++m_unRepeats; }

private:
    static constexpr uint32_t k_unMostSpins = 100'000;
    static constexpr uint32_t k_unMostRests = 20;
    static constexpr uint32_t k_unLongestRestMs = 10;
    static constexpr uint32_t k_unRestsWorthReporting = 5;
    static constexpr uint32_t k_unQuietRepeats = 10;

    uint32_t m_unSpins = 0;
    uint32_t m_unRests = 0;
    uint32_t m_unRepeats = 0;
};

void LogProblem(std::string_view svLine) {
    LogInfo("%.*s\n", static_cast<int>(svLine.size()), svLine.data());
}

/// Once per name, since callers ask again and again for a device that is not there.
void LogCreationConflict(const std::string& sName, const char* pchReason) {
    static std::mutex s_mutex;
    static CNoDestroy<std::set<std::string>> s_loggedNames;
    const std::scoped_lock lock(s_mutex);
    if (s_loggedNames->insert(sName).second)
        LogInfo("Unable to create property container %s because %s\n", sName.c_str(), pchReason);
}

bool IsStorableError(ETrackedPropertyError eError) {
    return eError == TrackedProp_WrongDeviceClass || eError == TrackedProp_InvalidDevice ||
           eError == TrackedProp_ValueNotProvidedByDevice ||
           eError == TrackedProp_NotYetAvailable || eError == TrackedProp_PermissionDenied;
}

/// Of two sequence words, the one written later: the word wraps.
uint32_t LaterSequence(uint32_t unOne, uint32_t unOther) {
    return static_cast<int32_t>(unOne - unOther) >= 0 ? unOne : unOther;
}

/// True when that changed anything.
bool Overwrite(std::span<std::byte> destination, const std::byte* pSource) {
    if (destination.empty() || std::memcmp(destination.data(), pSource, destination.size()) == 0)
        return false;
    std::memcpy(destination.data(), pSource, destination.size());
    return true;
}

} // namespace

std::unique_ptr<CPropertyContainer> CPropertyContainer::Create(const std::string& sName,
                                                               EContainerOpenMode eMode) {
    // A read of a container that is not there is common, and is to make and remove nothing.
    bool bCreated = false;
    auto pMutex = eMode == EContainerOpenMode::Open
                      ? OpenNamespacedMutex(sName)
                      : CreateNamespacedMutex(sName, false, &bCreated);
    if (!pMutex)
        return nullptr;
    if (eMode == (bCreated ? EContainerOpenMode::Open : EContainerOpenMode::Create)) {
        LogCreationConflict(sName, bCreated ? "creation was not requested" : "it already existed");
        return nullptr;
    }

    auto pHeaderMemory = CreateNamespacedSharedMemory(sName + "_header", sizeof(PropertyHeader_t),
                                                      IPC::ESharedMemAccess::ReadWrite);
    if (!pHeaderMemory)
        return nullptr;
    return std::unique_ptr<CPropertyContainer>(
        new CPropertyContainer(sName, std::move(pMutex), std::move(pHeaderMemory)));
}

CPropertyContainer::CPropertyContainer(std::string sName, std::unique_ptr<IPC::IMutex> pMutex,
                                       std::unique_ptr<IPC::ISharedMem> pHeaderMemory)
    : m_sName(std::move(sName)), m_pMutex(std::move(pMutex)),
      m_pHeaderMemory(std::move(pHeaderMemory)),
      m_header(*static_cast<PropertyHeader_t*>(m_pHeaderMemory->GetPointer())),
      m_table(m_header, *m_pHeaderMemory, m_sName),
      m_storage(*m_pHeaderMemory, m_sName + "_storage", k_unStorageSegmentSize),
      m_problems{os::CRepeatedProblems(LogProblem), os::CRepeatedProblems(LogProblem)} {
    m_kept = {.unEntryCount = m_header.unEntryCount,
              .unStorageSize = m_header.unStorageSize,
              .unSequence = m_header.unSequence};
    m_pHeaderMemory->SetRemake({.republish = [this](void*) { OnHeaderWholeAgain(); }});
}

CPropertyContainer::~CPropertyContainer() {
    // Returns once the watcher is done with this object, which it calls no more.
    m_pHeaderMemory->SetRemake({});
}

void CPropertyContainer::ReportProblem(EAccess eAccess, ETrackedDeviceProperty eProperty,
                                       uint32_t unSize, uint32_t unOffset) {
    m_bHadProblems = true;
    os::CRepeatedProblems& problems = m_problems[static_cast<size_t>(eAccess)];
    if (eAccess == EAccess::Read)
        problems.Report(eProperty, "Unable to read %u bytes to offset %u in %s", unSize, unOffset,
                        m_sName.c_str());
    else
        problems.Report(eProperty, "Unable to write %u bytes to offset %u in %s", unSize, unOffset,
                        m_sName.c_str());
}

void CPropertyContainer::PassProblem(EAccess eAccess, ETrackedDeviceProperty eProperty) {
    if (m_bHadProblems.load(std::memory_order_relaxed)) [[unlikely]]
        m_problems[static_cast<size_t>(eAccess)].Pass(eProperty);
}

bool CPropertyContainer::TakeWriterTurn() {
    // A dead holder's turn comes at once. A stopped one is waited for once, not at every write.
    return TakePatiently(
        *m_pMutex, m_bWritersStalled,
        [this] {
            LogWithLevel(LogLevel_Error,
                         "PropertyContainer %s: another process has held its write lock for over "
                         "%u ms; writes to it fail until it is free\n",
                         m_sName.c_str(), k_unWriterPatienceMs);
        },
        [this] {
            LogInfo("PropertyContainer %s: its write lock is free again\n", m_sName.c_str());
        });
}

void CPropertyContainer::ReleaseWriterTurn() {
    m_pMutex->Release();
}

bool CPropertyContainer::BeginWrite() {
    if (!TakeWriterTurn())
        return false;
    OpenSection();
    return true;
}

void CPropertyContainer::EndWrite() {
    CloseSection();
    ReleaseWriterTurn();
}

/// A header made anew starts its word at zero again: the mark comes after every word that this
/// process saw, so that a word that readers kept from before the cut never comes back.
uint32_t CPropertyContainer::MarkWrite() {
    const uint32_t unFound = m_header.unSequence.load(std::memory_order_relaxed);
    const uint32_t unMark = LaterSequence(unFound, m_kept.unSequence) | k_unWriteInProgress;
    m_header.unSequence.store(unMark, std::memory_order_relaxed);
    // Before everything that the write changes.
    std::atomic_thread_fence(std::memory_order_release);
    if (unFound & k_unWriteInProgress) {
        LogInfo("Property container - found and recovered a locked container at generation %x\n",
                unFound);
    }
    return unMark;
}

/// The end follows the write's own mark, whatever the word holds now: a header made anew in the
/// meantime would otherwise keep an odd word that no write ends.
void CPropertyContainer::UnmarkWrite(uint32_t unMark) {
    m_header.unSequence.store(unMark + 1, std::memory_order_release);
    m_kept.unSequence = unMark + 1;
}

void CPropertyContainer::OpenSection() {
    {
        const std::scoped_lock lock(m_markMutex);
        m_unOpenMark = MarkWrite();
    }
    if (m_bHeaderChanged.exchange(false) || !IsHeaderWhole(nullptr) || m_table.HasUncountedEntry())
        [[unlikely]]
        RestoreHeader();
}

/// Before a write places anything: the header may have been made anew since the section began.
void CPropertyContainer::CountAgainIfChanged() {
    const bool bChanged =
        m_bHeaderChanged.load(std::memory_order_relaxed) && m_bHeaderChanged.exchange(false);
    if (bChanged || !IsHeaderWhole(nullptr)) [[unlikely]]
        RestoreHeader();
}

void CPropertyContainer::CloseSection() {
    // The header was made anew while this section wrote, and took what the section counted.
    if (m_bHeaderChanged.exchange(false)) [[unlikely]]
        RestoreHeader();
    m_kept.unEntryCount = std::max({m_kept.unEntryCount, m_header.unEntryCount.load(),
                                    static_cast<uint32_t>(m_table.GetEntries().size())});
    m_kept.unStorageSize = std::max(m_kept.unStorageSize, m_header.unStorageSize.load());
    const std::scoped_lock lock(m_markMutex);
    UnmarkWrite(*std::exchange(m_unOpenMark, std::nullopt));
}

void CPropertyContainer::OnHeaderWholeAgain() {
    // The write that readers gave up on was one of the old header's.
    if (m_header.unSequence.load() != m_unAbandonedSequence.load())
        m_unAbandonedSequence = 0;
    m_bHeaderChanged = true;
    // Only tried: a writer of this process waits for the watcher when it maps a segment.
    if (m_pMutex->Wait(0)) {
        PublishKeptHeader();
        ReleaseWriterTurn();
        return;
    }
    // A write section is open, and counts again as it ends. Where it is this process's own, its
    // mark stands on the new header too, so that no reader takes what it writes for whole.
    const std::scoped_lock lock(m_markMutex);
    if (m_unOpenMark)
        m_header.unSequence.store(*m_unOpenMark);
}

/// Counts only grow, so what this process last knew is never more than the table and storage
/// hold. Written as a write of its own, so that a read that overlapped it repeats.
void CPropertyContainer::PublishKeptHeader() {
    if (m_header.unEntryCount >= m_kept.unEntryCount &&
        m_header.unStorageSize >= m_kept.unStorageSize)
        return;
    const uint32_t unMark = MarkWrite();
    if (m_header.unEntryCount < m_kept.unEntryCount)
        m_header.unEntryCount.store(m_kept.unEntryCount, std::memory_order_release);
    m_header.unStorageSize = std::max(m_header.unStorageSize.load(), m_kept.unStorageSize);
    UnmarkWrite(unMark);
}

/// For a reader, which holds the manager's lock that a writer of this process may be waiting for
/// in its turn: it only tries for the turn, and leaves the count to the writer that has it. A
/// reader within its own thread's section leaves it to the section's end.
void CPropertyContainer::CountAgainIfFree() {
    if (!m_pMutex->Wait(0))
        return;
    if (!m_unOpenMark) {
        OpenSection();
        CloseSection();
    }
    ReleaseWriterTurn();
}

bool CPropertyContainer::IsHeaderWhole(const PropertyEntry_t* pEntry) const {
    const uint32_t unEntryCount = m_header.unEntryCount.load(std::memory_order_relaxed);
    if (unEntryCount < m_table.GetEntries().size() || unEntryCount < m_kept.unEntryCount ||
        m_header.unStorageSize < m_kept.unStorageSize)
        return false;
    return !pEntry || !pEntry->IsInStorage() ||
           uint64_t{pEntry->stored.unOffset} + pEntry->stored.unCapacity <= m_header.unStorageSize;
}

/// A header that another process cut short is made anew as zeros, while the table and the
/// storage keep what was written: the header counts them again, so that each value is read and
/// written where it lies, and new values are placed after every one of them. Needs the write
/// section.
void CPropertyContainer::RestoreHeader() {
    m_table.RecountEntries();
    // The table's count stops at a removed entry, where what this process knew may go on.
    if (m_header.unEntryCount < m_kept.unEntryCount)
        m_header.unEntryCount.store(m_kept.unEntryCount, std::memory_order_release);
    uint32_t unStorageEnd = std::max(m_header.unStorageSize.load(), m_kept.unStorageSize);
    for (const PropertyEntry_t* pEntry : m_table.GetEntries()) {
        // Removed entries count too: their bytes may still be read by a reader that found them.
        if (pEntry->IsInStorage())
            unStorageEnd = static_cast<uint32_t>(std::max<uint64_t>(
                unStorageEnd,
                std::min<uint64_t>(uint64_t{pEntry->stored.unOffset} + pEntry->stored.unCapacity,
                                   UINT32_MAX)));
    }
    if (unStorageEnd == m_header.unStorageSize)
        return;
    m_header.unStorageSize = unStorageEnd;
    LogInfo("Property container %s counted its entries and storage again after another process "
            "cut its header short\n",
            m_sName.c_str());
}

/// Calls visit(piece, bytes before it) for each piece of the value, one per segment.
template <class Visitor>
bool CPropertyContainer::VisitStorage(const PropertyEntry_t& entry, EAccess eAccess,
                                      Visitor visit) {
    const StoredValue_t& value = entry.stored;
    const bool bInBounds = uint64_t{value.unOffset} + value.unSize <= m_header.unStorageSize;
    for (uint32_t unDone = 0; unDone < value.unSize;) {
        const uint32_t unOffset = value.unOffset + unDone;
        void* pSegment = bInBounds ? m_storage.Find(unOffset / k_unStorageSegmentSize) : nullptr;
        if (!pSegment) {
            ReportProblem(eAccess, entry.eProperty, value.unSize - unDone, unOffset);
            return false;
        }
        const auto rest = std::span(static_cast<std::byte*>(pSegment), k_unStorageSegmentSize)
                              .subspan(unOffset % k_unStorageSegmentSize);
        const auto piece = rest.first(std::min<size_t>(rest.size(), value.unSize - unDone));
        visit(piece, unDone);
        unDone += static_cast<uint32_t>(piece.size());
    }
    return true;
}

std::optional<uint32_t> CPropertyContainer::GetQuietSequence() const {
    const uint32_t unSequence = m_header.unSequence.load(std::memory_order_acquire);
    return unSequence & k_unWriteInProgress ? std::nullopt : std::optional(unSequence);
}

bool CPropertyContainer::IsUnchangedSince(uint32_t unSequence) const {
    std::atomic_thread_fence(std::memory_order_acquire);
    return m_header.unSequence.load(std::memory_order_relaxed) == unSequence;
}

ETrackedPropertyError CPropertyContainer::CopyEntry(ETrackedDeviceProperty eProperty,
                                                    PropertyEntry_t& copy) {
    if (!m_table.Refresh())
        return TrackedProp_IPCReadFailure;
    const PropertyEntry_t* pEntry = m_table.Find(eProperty);
    if (!pEntry)
        return TrackedProp_UnknownProperty;
    copy = *pEntry;
    return TrackedProp_Success;
}

bool CPropertyContainer::CopyValue(const PropertyEntry_t& entry, void* pBuffer) {
    auto* pBytes = static_cast<std::byte*>(pBuffer);
    if (entry.IsInStorage()) {
        const auto Copy = [=](std::span<std::byte> piece, uint32_t unDone) {
            std::ranges::copy(piece, pBytes + unDone);
        };
        if (!VisitStorage(entry, EAccess::Read, Copy))
            return false;
        PassProblem(EAccess::Read, entry.eProperty);
        return true;
    }
    if (entry.unInlineSize > entry.inlineValue.size())
        return false;
    std::copy_n(entry.inlineValue.begin(), entry.unInlineSize, pBytes);
    return true;
}

ETrackedPropertyError CPropertyContainer::ReadProperty(ETrackedDeviceProperty eProperty,
                                                       void* pBuffer, uint32_t unBufferSize,
                                                       uint32_t* punSize, PropertyTypeTag* punTag) {
    *punSize = 0;
    *punTag = k_unInvalidPropertyTag;
    if (m_bHeaderChanged.load(std::memory_order_relaxed)) [[unlikely]]
        CountAgainIfFree();

    bool bCountedAgain = false;
    for (CReaderPatience patience;; patience.CountRepeat()) {
        const std::optional<uint32_t> unSequence =
            patience.AwaitQuiet(m_header, m_sName, m_unAbandonedSequence);
        if (!unSequence)
            return TrackedProp_IPCReadFailure;

        // Nothing in the entry is believed, not even its absence, until it is known to be whole.
        PropertyEntry_t entry{};
        const ETrackedPropertyError eLookup = CopyEntry(eProperty, entry);
        if (!IsUnchangedSince(*unSequence))
            continue;
        if (eLookup != TrackedProp_Success)
            return eLookup;
        if (entry.eError != TrackedProp_Success) {
            if (pBuffer)
                std::memset(pBuffer, 0, unBufferSize);
            return entry.eError;
        }

        const bool bFits = pBuffer && entry.ValueSize() <= unBufferSize;
        // A header made anew after a cut reads as zeros until the watcher has this process write
        // it again: a stored value beyond its storage size is counted again first, not failed.
        if (bFits && entry.IsInStorage() && !bCountedAgain &&
            uint64_t{entry.stored.unOffset} + entry.stored.unSize > m_header.unStorageSize)
            [[unlikely]] {
            bCountedAgain = true;
            CountAgainIfFree();
            continue;
        }
        if (bFits && !CopyValue(entry, pBuffer))
            return TrackedProp_IPCReadFailure;
        if (bFits && entry.IsInStorage() && !IsUnchangedSince(*unSequence))
            continue;
        *punSize = entry.ValueSize();
        *punTag = entry.unTag;
        return bFits ? TrackedProp_Success : TrackedProp_BufferTooSmall;
    }
}

std::optional<ContainerLinks_t> CPropertyContainer::ReadLinks(PropertyContainerHandle_t ulSelf) {
    const uint32_t unSequence = m_header.unSequence.load(std::memory_order_acquire);
    if (m_knownLinks && m_knownLinks->unSequence == unSequence)
        return m_knownLinks->links;

    const std::optional<ContainerLinks_t> links = ILockedPropertyContainer::ReadLinks(ulSelf);
    // Each link was read whole; together they hold for the sequence word that saw neither change.
    if (links && !(unSequence & k_unWriteInProgress) && IsUnchangedSince(unSequence))
        m_knownLinks = KnownLinks_t{unSequence, *links};
    return links;
}

/// Gives the entry a place for a value of that size. On failure the entry is as it was.
bool CPropertyContainer::PlaceValue(PropertyEntry_t& entry, uint32_t unSize) {
    if (!entry.IsInStorage() && unSize <= PropertyEntry_t::k_unMaxInlineSize) {
        entry.unInlineSize = static_cast<uint8_t>(unSize);
        return true;
    }
    if (entry.IsInStorage() && unSize <= entry.stored.unCapacity) {
        entry.stored.unSize = unSize;
        return true;
    }

    const uint32_t unOffset = m_header.unStorageSize;
    const uint64_t ulEnd = unOffset + PaddedSize(unSize);
    if (ulEnd > UINT32_MAX || !m_storage.Grow((ulEnd - 1) / k_unStorageSegmentSize)) {
        ReportProblem(EAccess::Write, entry.eProperty, unSize, unOffset);
        return false;
    }
    m_header.unStorageSize = static_cast<uint32_t>(ulEnd);
    if (entry.IsInStorage())
        m_header.unAbandonedBytes += entry.stored.unCapacity;
    entry.stored = {unOffset, static_cast<uint32_t>(ulEnd - unOffset), unSize};
    entry.unInlineSize = PropertyEntry_t::k_unInStorage;
    return true;
}

bool CPropertyContainer::StoreValue(PropertyEntry_t& entry, std::span<const std::byte> value,
                                    bool* pbChanged) {
    const auto Store = [&](std::span<std::byte> piece, uint32_t unDone) {
        *pbChanged |= Overwrite(piece, value.data() + unDone);
    };
    if (entry.IsInStorage())
        return VisitStorage(entry, EAccess::Write, Store);
    Store(std::span(entry.inlineValue).first(value.size()), 0);
    return true;
}

ETrackedPropertyError CPropertyContainer::WriteProperty(ETrackedDeviceProperty eProperty,
                                                        const void* pValue, uint32_t unSize,
                                                        PropertyTypeTag unTag, bool* pbChanged) {
    *pbChanged = false;
    if (eProperty == k_eNoProperty || (!pValue && unSize > 0))
        return TrackedProp_InvalidOperation;
    CountAgainIfChanged();
    PropertyEntry_t* pEntry = m_table.FindOrAdd(eProperty);
    if (pEntry && !IsHeaderWhole(pEntry)) [[unlikely]]
        RestoreHeader();
    if (!pEntry)
        return TrackedProp_OutOfMemory;
    if (!CheckTypeIsKept(eProperty, pEntry->unTag, unTag))
        return TrackedProp_WrongDataType;

    PropertyEntry_t updated = *pEntry;
    if (!PlaceValue(updated, unSize))
        return TrackedProp_OutOfMemory;
    *pbChanged = pEntry->eError != TrackedProp_Success || pEntry->unTag != unTag ||
                 pEntry->ValueSize() != unSize;

    // Should this process die halfway, the property reads as an error and not as half a value.
    std::atomic_ref error(pEntry->eError);
    error = updated.eError = TrackedProp_IPCReadFailure;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!StoreValue(updated, {static_cast<const std::byte*>(pValue), unSize}, pbChanged))
        return TrackedProp_OutOfMemory;
    updated.unTag = unTag;
    *pEntry = updated;
    error.store(TrackedProp_Success, std::memory_order_release);
    PassProblem(EAccess::Write, eProperty);
    return TrackedProp_Success;
}

ETrackedPropertyError CPropertyContainer::SetPropertyError(ETrackedDeviceProperty eProperty,
                                                           ETrackedPropertyError eError,
                                                           bool* pbChanged) {
    *pbChanged = false;
    if (!IsStorableError(eError))
        return TrackedProp_PermissionDenied;
    if (eProperty == k_eNoProperty)
        return TrackedProp_InvalidOperation;
    CountAgainIfChanged();
    PropertyEntry_t* pEntry = m_table.FindOrAdd(eProperty);
    if (!pEntry)
        return TrackedProp_OutOfMemory;

    // The entry keeps its place in the storage for the next value.
    *pbChanged = pEntry->eError != eError;
    pEntry->eError = eError;
    return TrackedProp_Success;
}

ETrackedPropertyError CPropertyContainer::RemoveProperty(ETrackedDeviceProperty eProperty,
                                                         bool* pbExisted) {
    *pbExisted = false;
    if (!m_table.Refresh())
        return TrackedProp_IPCReadFailure;
    PropertyEntry_t* pEntry = m_table.Find(eProperty);
    if (!pEntry)
        return TrackedProp_UnknownProperty;
    m_table.Remove(*pEntry);
    *pbExisted = true;
    return TrackedProp_Success;
}

std::vector<PropertyValue_t> CPropertyContainer::GetAllProperties() {
    m_table.Refresh();

    std::vector<PropertyValue_t> values;
    for (const PropertyEntry_t* pEntry : m_table.GetEntries()) {
        if (pEntry->eProperty == k_eNoProperty || pEntry->eError != TrackedProp_Success)
            continue;
        if (pEntry->IsInStorage() && pEntry->ValueSize() > m_header.unStorageSize)
            continue;
        std::vector<std::byte> bytes(pEntry->ValueSize());
        if (CopyValue(*pEntry, bytes.data()))
            values.push_back({pEntry->eProperty, pEntry->unTag, std::move(bytes)});
    }
    return values;
}
