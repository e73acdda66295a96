#pragma once

#include "os/repeatedproblems.h"
#include "vrcommon/properties/lockedpropertycontainer.h"
#include "vrcommon/properties/propertytable.h"
#include "vrcore/ipc/patientmutex.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct PropertyValue_t {
    vr::ETrackedDeviceProperty eProperty;
    vr::PropertyTypeTag unTag;
    std::vector<std::byte> bytes;
};

enum class EContainerOpenMode {
    Create,       ///< It must not exist yet.
    Open,         ///< It must exist.
    OpenOrCreate, ///< For a container that has no single owner.
};

/// Properties in shared memory, which live as long as any process has the container open.
///
/// Writers take turns on a named mutex and mark their writes in a sequence word. Readers take
/// nothing that another process could hold: they repeat a read that overlapped a write. Entries
/// and storage only ever grow.
///
/// A writer that dies in its turn passes it to the next one, which finishes its mark. One that is
/// stopped keeps it: the others wait for it at most k_unWriterPatienceMs, once, log it and fail
/// their writes; until the turn comes free they only try for it.
///
/// A header that another process cut short is made anew as zeros, while the table and the storage
/// keep every entry and value. Once it is whole again, each holder writes again what it last knew
/// of the header, and the first write section of a holder, or else its first read that finds the
/// turn free, counts the table again. A write section that the cut fell into keeps its mark on the
/// new header and counts again as it ends.
class CPropertyContainer final : public ILockedPropertyContainer {
public:
    /// Null on failure. Processes that may race for a name must take turns in calling this.
    static std::unique_ptr<CPropertyContainer> Create(const std::string& sName,
                                                      EContainerOpenMode eMode);

    /// Gives up with TrackedProp_IPCReadFailure when a write does not end.
    vr::ETrackedPropertyError ReadProperty(vr::ETrackedDeviceProperty eProperty, void* pBuffer,
                                           uint32_t unBufferSize, uint32_t* punSize,
                                           vr::PropertyTypeTag* punTag) override;
    vr::ETrackedPropertyError WriteProperty(vr::ETrackedDeviceProperty eProperty,
                                            const void* pValue, uint32_t unSize,
                                            vr::PropertyTypeTag unTag, bool* pbChanged) override;
    /// Takes only the errors that a device can have a reason for.
    vr::ETrackedPropertyError SetPropertyError(vr::ETrackedDeviceProperty eProperty,
                                               vr::ETrackedPropertyError eError,
                                               bool* pbChanged) override;
    vr::ETrackedPropertyError RemoveProperty(vr::ETrackedDeviceProperty eProperty,
                                             bool* pbExisted) override;

    /// Read again only after a write, since every read of a property starts with them.
    std::optional<ContainerLinks_t> ReadLinks(vr::PropertyContainerHandle_t ulSelf) override;

    bool NotifiesChanges() const override { return m_bNotifiesChanges; }
    void SetNotifiesChanges(bool bNotifies) { m_bNotifiesChanges = bNotifies; }

    static constexpr uint32_t k_unWriterPatienceMs = CPatientMutex::k_unPatienceMs;

    /// The writers' turn alone, without the mark of a write: see WritePropertyBatch. It is
    /// recursive, and BeginWrite takes it again. False when another process keeps it.
    [[nodiscard]] bool TakeWriterTurn();
    void ReleaseWriterTurn();

    bool BeginWrite() override;
    void EndWrite() override;

    /// Every property that has a value, as of one moment: within a write section of the caller.
    std::vector<PropertyValue_t> GetAllProperties();

    const PropertyHeader_t& GetHeader() const { return m_header; }

    /// The sequence word, unless a write runs. While it stays the same, so does every value that
    /// was read after it.
    std::optional<uint32_t> GetQuietSequence() const;

    ~CPropertyContainer() override;

private:
    CPropertyContainer(std::string sName, std::unique_ptr<IPC::IMutex> pMutex,
                       std::unique_ptr<IPC::ISharedMem> pHeaderMemory);

    /// The mark of a write and its end, on the sequence word. Under the writers' turn.
    uint32_t MarkWrite();
    void UnmarkWrite(uint32_t unMark);
    /// A write section within the writers' turn.
    void OpenSection();
    void CloseSection();
    /// On the watcher's thread, once the header is whole again after another process cut its file
    /// short or grew it.
    void OnHeaderWholeAgain();
    /// Under the writers' turn, without the table, which the watcher may not use.
    void PublishKeptHeader();
    void CountAgainIfFree();
    void CountAgainIfChanged();

    bool IsUnchangedSince(uint32_t unSequence) const;
    /// False when the header's counts fall short of the entries and values that are there, or of
    /// what this process last knew of them. Under the writers' turn.
    bool IsHeaderWhole(const PropertyEntry_t* pEntry) const;
    void RestoreHeader();
    vr::ETrackedPropertyError CopyEntry(vr::ETrackedDeviceProperty eProperty,
                                        PropertyEntry_t& copy);
    bool CopyValue(const PropertyEntry_t& entry, void* pBuffer);
    bool PlaceValue(PropertyEntry_t& entry, uint32_t unSize);
    bool StoreValue(PropertyEntry_t& entry, std::span<const std::byte> value, bool* pbChanged);

    /// Reads and writes fail apart: a value may be read where no room is left for a larger one.
    enum class EAccess { Read, Write };
    template <class Visitor>
    bool VisitStorage(const PropertyEntry_t& entry, EAccess eAccess, Visitor visit);
    void ReportProblem(EAccess eAccess, vr::ETrackedDeviceProperty eProperty, uint32_t unSize,
                       uint32_t unOffset);
    /// A value that reached its bytes again: its problem, if it had one, has passed.
    void PassProblem(EAccess eAccess, vr::ETrackedDeviceProperty eProperty);

    const std::string m_sName;
    const std::unique_ptr<IPC::IMutex> m_pMutex;
    const std::unique_ptr<IPC::ISharedMem> m_pHeaderMemory;
    PropertyHeader_t& m_header;
    CPropertyTable m_table;
    CSegmentList m_storage;
    bool m_bNotifiesChanges = false;

    struct KnownLinks_t {
        uint32_t unSequence; ///< Of the quiet container that they were read from.
        ContainerLinks_t links;
    };
    std::optional<KnownLinks_t> m_knownLinks;
    /// The odd sequence word of a write that readers no longer wait for; 0 for none.
    std::atomic<uint32_t> m_unAbandonedSequence = 0;

    /// What this process last knew of the header, under the writers' turn. Entries and storage
    /// only grow, so neither count is more than the table and the storage hold.
    struct KeptHeader_t {
        uint32_t unEntryCount = 0;
        uint32_t unStorageSize = 0;
        uint32_t unSequence = 0; ///< The last word that it found or wrote.
    };
    KeptHeader_t m_kept;
    /// The header was whole again after a cut, and is yet to be counted again from the table.
    std::atomic<bool> m_bHeaderChanged = false;
    /// Keeps the watcher's mark of this process's open write apart from the write's own.
    std::mutex m_markMutex;
    std::optional<uint32_t> m_unOpenMark; ///< Of this process's open write section.
    /// By property, for reads and for writes. A container whose header or storage another process
    /// cut short fails the same value at every update, many times a second: each such value is
    /// logged once, with its count once it passes.
    std::array<os::CRepeatedProblems, 2> m_problems;
    std::atomic<bool> m_bHadProblems = false; ///< Spares the lookups while none was reported.
    /// Another process kept the writers' turn past our patience, as this process last found.
    std::atomic<bool> m_bWritersStalled = false;
};
