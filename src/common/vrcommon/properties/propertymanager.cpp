#include "vrcommon/properties/propertymanager.h"

#include "vrcommon/names/enumnames.h"
#include "vrcore/assert.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

using namespace vr;

namespace {

ETrackedPropertyError FailReads(std::span<PropertyRead_t> batch, ETrackedPropertyError eError) {
    for (PropertyRead_t& read : batch) {
        read.unTag = k_unInvalidPropertyTag;
        read.unRequiredSize = 0;
        read.eError = eError;
    }
    return eError;
}

ETrackedPropertyError FailWrites(std::span<PropertyWrite_t> batch,
                                 ETrackedPropertyError eError = TrackedProp_InvalidDevice) {
    for (PropertyWrite_t& write : batch)
        write.eError = eError;
    return eError;
}

/// A shared container's writers' turn, which another process may keep for as long as it is
/// stopped: it is waited for, within bounds, before the manager's lock, so that such a process
/// holds up this container's writers only. The write is marked only under the manager's lock,
/// since a reader of this process holds that lock while it waits for the mark to go: a writer that
/// marked first and then waited for the lock would keep the reader waiting until it gave up.
class [[nodiscard]] CWriterTurn {
public:
    explicit CWriterTurn(CPropertyContainer& container)
        : m_container(container), m_bTaken(container.TakeWriterTurn()) {}
    ~CWriterTurn() {
        if (m_bTaken)
            m_container.ReleaseWriterTurn();
    }
    CWriterTurn(const CWriterTurn&) = delete;
    CWriterTurn& operator=(const CWriterTurn&) = delete;

    explicit operator bool() const { return m_bTaken; }

private:
    CPropertyContainer& m_container;
    const bool m_bTaken;
};

/// Reads the records that no earlier container knew. True when none of them is left.
bool ReadUnknown(ILockedPropertyContainer& container, std::span<PropertyRead_t> batch) {
    bool bAllKnown = true;
    for (PropertyRead_t& read : batch) {
        if (read.eError != TrackedProp_UnknownProperty)
            continue;
        read.eError = container.ReadProperty(read.eProperty, read.pBuffer, read.unBufferSize,
                                             &read.unRequiredSize, &read.unTag);
        bAllKnown &= read.eError != TrackedProp_UnknownProperty;
    }
    return bAllKnown;
}

ETrackedPropertyError ApplyWrite(ILockedPropertyContainer& container, const PropertyWrite_t& write,
                                 bool* pbChanged) {
    switch (write.eWriteType) {
    case PropertyWrite_Set:
        return container.WriteProperty(write.eProperty, write.pBuffer, write.unBufferSize,
                                       write.unTag, pbChanged);
    case PropertyWrite_Erase:
        return container.RemoveProperty(write.eProperty, pbChanged);
    case PropertyWrite_SetError:
        return container.SetPropertyError(write.eProperty, write.eSetError, pbChanged);
    }
    return TrackedProp_InvalidOperation;
}

/// Any opener of an IO buffer may be the first, and a client that connects again may still hold
/// the container of its last connection.
bool MayExistBeforeCreation(PropertyContainerHandle_t ulContainer) {
    const EPropertyContainerKind eKind = GetContainerKind(ulContainer);
    return eKind == ContainerKind_IOBuffer || eKind == ContainerKind_ClientConnection;
}

} // namespace

std::string CPropertyManager::SharedContainerName(Handle ulContainer) {
    return FormatString("PC_%08" PRIx64, ulContainer);
}

bool CPropertyManager::Init() {
    const std::scoped_lock lock(m_sharedLock);
    m_recentContainers.fill({});
    m_sharedContainers.clear();
    return OpenCreationMutex();
}

bool CPropertyManager::OpenCreationMutex() {
    m_pCreationMutex = CreateNamespacedMutex("PropertyContainerCreation");
    m_bIsInitialized = m_pCreationMutex != nullptr;
    return m_bIsInitialized;
}

CPropertyManager::RecentContainer_t& CPropertyManager::RecentSlotOf(Handle ulContainer) {
    // Kind and number lie in separate words: mix both into the bits that choose the slot.
    uint64_t ulHash = (ulContainer ^ ulContainer >> 30) * 0xBF58476D1CE4E5B9;
    ulHash = (ulHash ^ ulHash >> 27) * 0x94D049BB133111EB;
    return m_recentContainers[ulHash >> 58];
}

CPropertyContainer* CPropertyManager::FindSharedContainer(Handle ulContainer) {
    RecentContainer_t& recent = RecentSlotOf(ulContainer);
    if (recent.ulContainer == ulContainer && recent.pContainer)
        return recent.pContainer;
    CPropertyContainer* pContainer = nullptr;
    if (const auto found = m_sharedContainers.find(ulContainer); found != m_sharedContainers.end())
        pContainer = found->second.get();
    else if (OpensExistingContainers())
        pContainer = OpenSharedContainer(ulContainer, EContainerOpenMode::Open);
    if (pContainer)
        recent = {ulContainer, pContainer};
    return pContainer;
}

CPropertyContainer* CPropertyManager::OpenSharedContainer(Handle ulContainer,
                                                          EContainerOpenMode eMode) {
    if (ulContainer == k_ulInvalidPropertyContainer ||
        GetContainerKind(ulContainer) == ContainerKind_FixedSize) {
        return nullptr;
    }
    VR_ASSERT(m_bIsInitialized);
    if (!m_bIsInitialized) {
        LogInfo("Encountered unexpected delayed initialization of CPropertyManager\n");
        if (!OpenCreationMutex())
            return nullptr;
    }

    // Without it, as while a process is stopped in its hold, the container is made all the same:
    // each of its objects is opened or created whole, and the two makers of one find the same.
    const bool bCreationHeld = TakeCreationMutex();
    auto pContainer = CPropertyContainer::Create(SharedContainerName(ulContainer), eMode);
    if (bCreationHeld)
        m_pCreationMutex->Release();
    if (!pContainer)
        return nullptr;
    RecentSlotOf(ulContainer) = {ulContainer, pContainer.get()};
    return (m_sharedContainers[ulContainer] = std::move(pContainer)).get();
}

bool CPropertyManager::TakeCreationMutex() {
    // Its holds are short, but a process stopped in one keeps it: that is waited for once, under
    // the manager's lock, and from then on only tried until it comes free. Meanwhile containers
    // are opened without it, so that such a process fails no other process's start.
    return TakePatiently(
        *m_pCreationMutex, m_bCreationStalled,
        [] {
            LogWithLevel(LogLevel_Error,
                         "Another process has held PropertyContainerCreation for over %u ms; "
                         "containers are opened without it until it is free\n",
                         CPropertyContainer::k_unWriterPatienceMs);
        },
        [] { LogInfo("PropertyContainerCreation is free again\n"); });
}

std::shared_ptr<CPropertyContainer> CPropertyManager::HoldSharedContainer(Handle ulContainer) {
    const std::scoped_lock lock(m_sharedLock);
    if (!FindSharedContainer(ulContainer))
        return nullptr;
    const auto found = m_sharedContainers.find(ulContainer);
    return found != m_sharedContainers.end() ? found->second : nullptr;
}

ILockedPropertyContainer* CPropertyManager::FindContainer(Handle ulContainer,
                                                          std::unique_lock<std::mutex>& lock) {
    const bool bIsFixed = GetContainerKind(ulContainer) == ContainerKind_FixedSize;
    std::mutex& mutex = bIsFixed ? m_fixedLock : m_sharedLock;
    if (lock.mutex() != &mutex) {
        // One after the other, so that the two need no order.
        lock = {};
        lock = std::unique_lock(mutex);
    }
    if (!bIsFixed)
        return FindSharedContainer(ulContainer);
    const auto found = m_fixedContainers.find(ulContainer);
    return found != m_fixedContainers.end() ? &found->second : nullptr;
}

std::optional<uint32_t> CPropertyManager::GetQuietSequence(Handle ulContainer) {
    if (GetContainerKind(ulContainer) == ContainerKind_FixedSize)
        return std::nullopt;
    const std::scoped_lock lock(m_sharedLock);
    const CPropertyContainer* pContainer = FindSharedContainer(ulContainer);
    return pContainer ? pContainer->GetQuietSequence() : std::nullopt;
}

CLockedContainer CPropertyManager::LockContainer(Handle ulContainer) {
    std::unique_lock<std::mutex> lock;
    ILockedPropertyContainer* pContainer = FindContainer(ulContainer, lock);
    return {std::move(lock), pContainer};
}

ETrackedPropertyError
CPropertyManager::ReadPropertyBatch(Handle ulContainer, PropertyRead_t* pBatch, uint32_t unCount) {
    if (!pBatch && unCount > 0)
        return TrackedProp_InvalidOperation;
    const std::span batch(pBatch, unCount);

    std::unique_lock<std::mutex> lock;
    ILockedPropertyContainer* pOwn = FindContainer(ulContainer, lock);
    if (!pOwn)
        return FailReads(batch, TrackedProp_InvalidDevice);
    const std::mutex* pOwnLock = lock.mutex();
    const std::optional<ContainerLinks_t> links = pOwn->ReadLinks(ulContainer);
    if (!links) {
        FailReads(batch, TrackedProp_IPCReadFailure);
        return TrackedProp_Success;
    }

    FailReads(batch, TrackedProp_UnknownProperty);
    for (const Handle ulSource : {links->ulOverride, ulContainer, links->ulParent}) {
        if (ulSource == k_ulInvalidPropertyContainer)
            continue;
        // The own container is still the one found, unless the lock was let go in between.
        const bool bIsOwn = ulSource == ulContainer && lock.mutex() == pOwnLock;
        ILockedPropertyContainer* pSource = bIsOwn ? pOwn : FindContainer(ulSource, lock);
        if (pSource && ReadUnknown(*pSource, batch))
            break;
    }
    return TrackedProp_Success;
}

ETrackedPropertyError CPropertyManager::WritePropertyBatch(Handle ulContainer,
                                                           PropertyWrite_t* pBatch,
                                                           uint32_t unCount) {
    if (!pBatch && unCount > 0)
        return TrackedProp_InvalidOperation;
    const std::span batch(pBatch, unCount);
    IPropertyChangeListener* pListener = m_pListener;

    std::vector<ETrackedDeviceProperty> changes;
    const auto Apply = [&](ILockedPropertyContainer& container) {
        for (PropertyWrite_t& write : batch) {
            bool bChanged = false;
            write.eError = ApplyWrite(container, write, &bChanged);
            if (bChanged && pListener && container.NotifiesChanges())
                changes.push_back(write.eProperty);
        }
    };
    if (GetContainerKind(ulContainer) == ContainerKind_FixedSize) {
        // It has no write section: the fixed lock keeps its writers apart.
        const CLockedContainer container = LockContainer(ulContainer);
        if (!container)
            return FailWrites(batch);
        Apply(*container);
    } else if (const auto pContainer = HoldSharedContainer(ulContainer); !pContainer) {
        return FailWrites(batch);
    } else if (!batch.empty()) {
        const CWriterTurn turn(*pContainer);
        if (!turn)
            return FailWrites(batch, TrackedProp_IPCReadFailure);
        const std::scoped_lock lock(m_sharedLock);
        // It takes the turn again, which this thread holds.
        const CPropertyContainerWriteGuard section(*pContainer);
        if (!section)
            return FailWrites(batch, TrackedProp_IPCReadFailure);
        Apply(*pContainer);
    }

    for (const ETrackedDeviceProperty eProperty : changes)
        pListener->OnPropertyChanged(ulContainer, eProperty);
    return TrackedProp_Success;
}

const char* CPropertyManager::GetPropertyErrorName(ETrackedPropertyError eError) {
    return ETrackedPropertyErrorToString(eError);
}

PropertyContainerHandle_t
CPropertyManager::DeviceIndexToPropertyContainer(TrackedDeviceIndex_t unDevice) {
    return MakeContainerHandle(ContainerKind_TrackedDevice, unDevice);
}

ETrackedPropertyError CPropertyManager::AttachFixedSizeContainer(Handle* pulContainer,
                                                                 void* pBuffer, uint32_t unSize) {
    return AddFixedSizeContainer(pulContainer, pBuffer, unSize, true);
}

ETrackedPropertyError CPropertyManager::CreateFixedSizeContainer(Handle* pulContainer,
                                                                 void* pBuffer, uint32_t unSize) {
    return AddFixedSizeContainer(pulContainer, pBuffer, unSize, false);
}

ETrackedPropertyError CPropertyManager::AddFixedSizeContainer(Handle* pulContainer, void* pBuffer,
                                                              uint32_t unSize, bool bReadOnly) {
    if (!pulContainer)
        return TrackedProp_InvalidOperation;
    *pulContainer = k_ulInvalidPropertyContainer;

    const std::scoped_lock lock(m_fixedLock);
    const Handle ulContainer = MakeContainerHandle(ContainerKind_FixedSize, m_unNextFixedNumber);
    if (const auto eError = m_fixedContainers[ulContainer].Attach(pBuffer, unSize, bReadOnly)) {
        m_fixedContainers.erase(ulContainer);
        return eError;
    }
    ++m_unNextFixedNumber;
    *pulContainer = ulContainer;
    return TrackedProp_Success;
}

ETrackedPropertyError CPropertyManager::ReleaseFixedSizeContainer(Handle ulContainer) {
    const std::scoped_lock lock(m_fixedLock);
    const auto node = m_fixedContainers.extract(ulContainer);
    if (!node)
        return TrackedProp_InvalidContainer;
    node.mapped().Finish();
    return TrackedProp_Success;
}

ETrackedPropertyError CPropertyManager::CreateSharedContainer(Handle ulContainer) {
    const auto eMode = MayExistBeforeCreation(ulContainer) ? EContainerOpenMode::OpenOrCreate
                                                           : EContainerOpenMode::Create;
    const std::scoped_lock lock(m_sharedLock);
    return m_sharedContainers.contains(ulContainer) || OpenSharedContainer(ulContainer, eMode)
               ? TrackedProp_Success
               : TrackedProp_InvalidOperation;
}

ETrackedPropertyError CPropertyManager::DestroySharedContainer(Handle ulContainer) {
    const std::scoped_lock lock(m_sharedLock);
    if (RecentContainer_t& recent = RecentSlotOf(ulContainer); recent.ulContainer == ulContainer)
        recent = {};
    return m_sharedContainers.erase(ulContainer) ? TrackedProp_Success
                                                 : TrackedProp_InvalidContainer;
}

void CPropertyManager::SetContainerNotify(Handle ulContainer, bool bNotify) {
    const std::scoped_lock lock(m_sharedLock);
    if (CPropertyContainer* pContainer = FindSharedContainer(ulContainer))
        pContainer->SetNotifiesChanges(bNotify);
}

std::vector<PropertyContainerHandle_t> CPropertyManager::GetContainerHandles() const {
    const std::scoped_lock lock(m_sharedLock);
    std::vector<Handle> handles;
    for (const auto& [ulContainer, pContainer] : m_sharedContainers)
        handles.push_back(ulContainer);
    std::ranges::sort(handles);
    return handles;
}

std::vector<PropertyValue_t> CPropertyManager::DumpContainer(Handle ulContainer) {
    const std::shared_ptr<CPropertyContainer> pContainer = HoldSharedContainer(ulContainer);
    if (!pContainer)
        return {};
    const CWriterTurn turn(*pContainer);
    if (!turn)
        return {};
    const std::scoped_lock lock(m_sharedLock);
    const CPropertyContainerWriteGuard section(*pContainer);
    return section ? pContainer->GetAllProperties() : std::vector<PropertyValue_t>{};
}
