/*
 * Serves batches of path reads and writes by turning records into property reads and writes on the
 * containers where their values lie. A record without a handle is offered to the path handlers
 * first and otherwise given a handle, and wildcards are served on their own. The others have their
 * aliases followed, are grouped by container and go out as one property batch for each group. A
 * lone record that already has a non-wildcard handle skips the grouping. Successful writes of
 * certain types are announced as events once their results are back in the records.
 */
#include "vrcommon/paths/pathmanagerbase.h"

#include "vrcommon/paths/wildcardread.h"

#include <algorithm>
#include <tuple>
#include <vector>

using namespace vr;

/// Where a path's value lies once all aliases are followed, or why it lies nowhere.
struct CPathManagerBase::Location_t {
    // Container and path both stay invalid whenever eError is set.
    Container ulContainer = k_ulInvalidPropertyContainer;
    PathHandle_t ulPath = k_ulInvalidPathHandle;
    ETrackedPropertyError eError = TrackedProp_Success;       ///< For the record.
    ETrackedPropertyError eLookupError = TrackedProp_Success; ///< Of the read that led nowhere.

    /// True when a whole container is missing, which ends a batch.
    bool EndsBatch() const { return eLookupError == TrackedProp_InvalidDevice; }
};

/// A record of a batch and its place.
struct CPathManagerBase::Route_t {
    // Index into the caller's batch, needed because the routes are sorted by container and lose
    // the batch order.
    size_t unRecord;
    Container ulContainer;
    PathHandle_t ulPath;
};

namespace {

// What reads and writes do differently, as overloads on the record.

template <class Result>
void CopyResult(const Result& result, PathBatchRead_t& read) {
    // The data needs no copying, since the request was given the record's own buffer.
    read.unTag = result.unTag;
    read.unRequiredSize = result.unRequiredSize;
    read.eError = result.eError;
}

template <class Result>
void CopyResult(const Result& result, PathBatchWrite_t& write) {
    write.eError = result.eError;
}

// For a read this also puts the tag and required size back to their initial values, so nothing
// stale stays beside the error.
template <class Record>
ETrackedPropertyError Fail(Record& record, ETrackedPropertyError eError) {
    CopyResult(PropertyRead_t{.eError = eError}, record);
    return eError;
}

// The path comes separately from the record because a value behind an alias is stored under its
// rest path. The property id leaves out the process id: a plain path with sequence number 5
// becomes 0x10000005.
PropertyRead_t ToProperty(const PathBatchRead_t& read, PathHandle_t ulPath) {
    return {PathHandleToPropertyId(ulPath), read.pBuffer, read.unBufferSize};
}

PropertyWrite_t ToProperty(const PathBatchWrite_t& write, PathHandle_t ulPath) {
    return {PathHandleToPropertyId(ulPath),
            write.eWriteType,
            write.eSetError,
            write.pBuffer,
            write.unBufferSize,
            write.unTag};
}

// Overloading on the element type lets RunBatch be one template for reads and writes.
ETrackedPropertyError Submit(IVRProperties& properties, PropertyContainerHandle_t ulContainer,
                             std::vector<PropertyRead_t>& batch) {
    return properties.ReadPropertyBatch(ulContainer, batch.data(), batch.size());
}

ETrackedPropertyError Submit(IVRProperties& properties, PropertyContainerHandle_t ulContainer,
                             std::vector<PropertyWrite_t>& batch) {
    return properties.WritePropertyBatch(ulContainer, batch.data(), batch.size());
}

void CallHandler(IPathHandler& handler, PropertyContainerHandle_t ulContainer, const char* pchRest,
                 PathBatchRead_t& read) {
    PathHandlerRead_t request{pchRest, read.pBuffer, read.unBufferSize};
    // An error of the call as a whole replaces whatever the handler left in the request.
    if (const ETrackedPropertyError eError = handler.ReadBatch(ulContainer, &request, 1))
        request.eError = eError;
    CopyResult(request, read);
}

void CallHandler(IPathHandler& handler, PropertyContainerHandle_t ulContainer, const char* pchRest,
                 PathBatchWrite_t& write) {
    PathHandlerWrite_t request{pchRest,       write.eWriteType,   write.eSetError,
                               write.pBuffer, write.unBufferSize, write.unTag};
    if (const ETrackedPropertyError eError = handler.WriteBatch(ulContainer, &request, 1))
        request.eError = eError;
    CopyResult(request, write);
}

void ServeWildcard(IVRPaths& paths, IVRProperties& properties,
                   PropertyContainerHandle_t ulContainer, PathBatchRead_t& read) {
    // A null buffer goes in as an empty span, whatever size the record claims.
    const PropertyInfo_t info = ReadWildcardPath(
        paths, properties, ulContainer, read.ulPath,
        {static_cast<std::byte*>(read.pBuffer), read.pBuffer ? read.unBufferSize : 0});
    read.unTag = info.unTag;
    read.unRequiredSize = info.unSize;
    read.eError = info.eError;
}

// Only this record is refused; the rest of the batch goes on.
void ServeWildcard(IVRPaths&, IVRProperties&, PropertyContainerHandle_t, PathBatchWrite_t& write) {
    write.eError = TrackedProp_CannotWriteToWildcards;
}

/// Input values, haptics, skeletons and the like change too often to be announced.
bool IsAnnounced(const PathBatchWrite_t& write) {
    // Tests the record's error, so it means something only after the result has been copied back.
    // Both tag ranges include their ends.
    const PropertyTypeTag unTag = write.unTag;
    return write.bNotify && write.eError == TrackedProp_Success &&
           ((unTag >= k_unFloatPropertyTag && unTag <= k_unDoublePropertyTag) ||
            (unTag >= k_unHmdMatrix34PropertyTag && unTag <= k_unHmdQuadPropertyTag) ||
            unTag == k_unPathHandleInfoTag || unTag == k_unWildcardPropertyTag ||
            unTag == k_unJsonPropertyTag);
}

} // namespace

// Each turn follows one alias. If the path splits into alias path A and rest R, and container 1
// holds container 7 under A, the search goes on with R in container 7. It ends there if R is not
// of the alias kind.
CPathManagerBase::Location_t CPathManagerBase::Locate(Container ulContainer,
                                                      PathHandle_t ulPath) const {
    // A rest path is shorter than its whole, so only damaged information could lead in a circle.
    constexpr int k_nMostAliases = 16;
    const CPropertyAccessor properties(&m_properties);

    for (int nAliases = 0; nAliases < k_nMostAliases; ++nAliases) {
        if (GetPathHandleKind(ulPath) != PathHandleKind_Alias)
            return {ulContainer, ulPath};

        ETrackedPropertyError eError;
        const auto info = properties.Get<PathAliasInfo_t>(k_ulPathAliasInfoContainer,
                                                          PathHandleToPropertyId(ulPath), &eError);
        // The alias path itself stands for the link, so reading or writing it acts on the
        // container handle stored here and not on what lies behind it.
        if (info.ulAliasPath == ulPath)
            return {ulContainer, ulPath};
        // Must come after the test above, because the alias path itself also has an invalid rest
        // path. What remains is an alias without usable information.
        if (info.ulRestPath == k_ulInvalidPathHandle)
            return {.eError = TrackedProp_InvalidOperation, .eLookupError = eError};

        ulContainer = properties.Get<Container>(ulContainer,
                                                PathHandleToPropertyId(info.ulAliasPath), &eError);
        // The record gets UnknownProperty for an alias that leads nowhere, while eLookupError
        // keeps the cause, by which RunBatch decides whether to go on.
        if (ulContainer == k_ulInvalidPropertyContainer)
            return {.eError = TrackedProp_UnknownProperty, .eLookupError = eError};
        ulPath = info.ulRestPath;
    }
    return {.eError = TrackedProp_InvalidOperation};
}

/// Finishes a record that goes to no single container. Any other has a handle afterwards.
template <class Record>
bool CPathManagerBase::ServeDirectly(Container ulContainer, Record& record) {
    // Text counts only when there is no handle. Handlers are asked before StringToHandle, so a
    // path that one of them serves is given no handle here.
    if (record.ulPath == k_ulInvalidPathHandle) {
        std::string sRest;
        IPathHandler* pHandler = nullptr;
        if (record.pchPath &&
            FindPathHandler(record.pchPath, &sRest, &pHandler) == TrackedProp_Success) {
            CallHandler(*pHandler, ulContainer, sRest.c_str(), record);
            return true;
        }
        // Stores the handle in the caller's own record, where Locate and the write events later
        // pick it up.
        if (const ETrackedPropertyError eError = StringToHandle(&record.ulPath, record.pchPath)) {
            Fail(record, eError);
            return true;
        }
    }
    if (GetPathHandleKind(record.ulPath) != PathHandleKind_Wildcard)
        return false;
    ServeWildcard(*this, m_properties, ulContainer, record);
    return true;
}

/// Runs one property batch for each container that the records lead to.
template <class Record>
ETrackedPropertyError CPathManagerBase::RunBatch(Container ulContainer, std::span<Record> batch,
                                                 std::vector<Route_t>& routes) {
    // What the records say if the batch ends before their turn.
    for (Record& record : batch)
        Fail(record, TrackedProp_InvalidDevice);

    // Handler and wildcard records are finished in this pass, while the others are only collected.
    // A handler record at index 2 therefore acts before a property record at index 0.
    for (size_t i = 0; i < batch.size(); ++i) {
        if (ServeDirectly(ulContainer, batch[i]))
            continue;
        const Location_t location = Locate(ulContainer, batch[i].ulPath);
        // Nothing collected so far has been submitted, so those records keep InvalidDevice.
        if (location.EndsBatch())
            return location.eLookupError;
        if (location.eError != TrackedProp_Success)
            Fail(batch[i], location.eError);
        else
            routes.push_back({i, location.ulContainer, location.ulPath});
    }

    // False sorts before true, so the caller's own container comes last. With container 5 and
    // records leading to 5, 9, 3 and 9, the order is record 2, then 1 and 3, then 0. The record
    // index keeps writes to one container in batch order.
    std::ranges::sort(routes, {}, [=](const Route_t& route) {
        return std::tuple(route.ulContainer == ulContainer, route.ulContainer, route.unRecord);
    });
    std::vector<decltype(ToProperty(batch.front(), 0))> group;
    // A group holds at least the route it starts from, so the step is never zero.
    for (size_t unFirst = 0; unFirst < routes.size(); unFirst += group.size()) {
        const Container ulTarget = routes[unFirst].ulContainer;
        group.clear();
        for (size_t i = unFirst; i < routes.size() && routes[i].ulContainer == ulTarget; ++i)
            group.push_back(ToProperty(batch[routes[i].unRecord], routes[i].ulPath));
        // Records of this group and of later ones keep InvalidDevice, while earlier groups keep
        // their results.
        if (const ETrackedPropertyError eError = Submit(m_properties, ulTarget, group))
            return eError;
        for (size_t i = 0; i < group.size(); ++i)
            CopyResult(group[i], batch[routes[unFirst + i].unRecord]);
    }
    return TrackedProp_Success;
}

/// The common read, which allocates nothing.
ETrackedPropertyError CPathManagerBase::ReadOne(Container ulContainer, PathBatchRead_t& read) {
    const Location_t location = Locate(ulContainer, read.ulPath);
    // Returns any lookup error to the caller, where RunBatch returns only one that ends the batch.
    if (location.eLookupError != TrackedProp_Success)
        return Fail(read, location.eLookupError);
    if (location.eError != TrackedProp_Success) {
        Fail(read, location.eError);
        return TrackedProp_Success;
    }

    PropertyRead_t property = ToProperty(read, location.ulPath);
    const auto eError = m_properties.ReadPropertyBatch(location.ulContainer, &property, 1);
    CopyResult(property, read);
    return eError;
}

ETrackedPropertyError CPathManagerBase::ReadPathBatch(Container ulContainer,
                                                      PathBatchRead_t* pBatch, uint32_t unCount) {
    // Null with a count of zero passes and succeeds as an empty batch.
    if (!pBatch && unCount > 0)
        return TrackedProp_InvalidOperation;
    // Such a record would pass ServeDirectly untouched, so it can go straight to Locate.
    if (unCount == 1 && pBatch->ulPath != k_ulInvalidPathHandle &&
        GetPathHandleKind(pBatch->ulPath) != PathHandleKind_Wildcard) {
        return ReadOne(ulContainer, *pBatch);
    }
    std::vector<Route_t> routes;
    return RunBatch(ulContainer, std::span(pBatch, unCount), routes);
}

/// The common write, such as a driver's input value in every sample, which allocates nothing. It
/// ends as a batch of one would.
ETrackedPropertyError CPathManagerBase::WriteOne(Container ulContainer, PathBatchWrite_t& write) {
    // Set first, so that both early returns of an error leave the record as an unfinished batch
    // would.
    Fail(write, TrackedProp_InvalidDevice);
    const Location_t location = Locate(ulContainer, write.ulPath);
    if (location.EndsBatch())
        return location.eLookupError;
    if (location.eError != TrackedProp_Success) {
        Fail(write, location.eError);
        return TrackedProp_Success;
    }

    PropertyWrite_t property = ToProperty(write, location.ulPath);
    if (const auto eError = m_properties.WritePropertyBatch(location.ulContainer, &property, 1))
        return eError;
    CopyResult(property, write);
    if (IsAnnounced(write)) {
        // Without an alias both names are the same, and one event is enough.
        if (location.ulPath != write.ulPath)
            PostPathEvent(VREvent_PathValueWritten, location.ulContainer, location.ulPath);
        PostPathEvent(VREvent_PathValueWritten, ulContainer, write.ulPath);
    }
    return TrackedProp_Success;
}

ETrackedPropertyError CPathManagerBase::WritePathBatch(Container ulContainer,
                                                       PathBatchWrite_t* pBatch, uint32_t unCount) {
    if (!pBatch && unCount > 0)
        return TrackedProp_InvalidOperation;
    if (unCount == 1 && pBatch->ulPath != k_ulInvalidPathHandle &&
        GetPathHandleKind(pBatch->ulPath) != PathHandleKind_Wildcard) {
        return WriteOne(ulContainer, *pBatch);
    }
    const std::span batch(pBatch, unCount);
    std::vector<Route_t> routes;
    // The error is held back until the end, because groups written before a failure still have to
    // be announced. Unwritten records carry an error that IsAnnounced rejects.
    const ETrackedPropertyError eError = RunBatch(ulContainer, batch, routes);

    // A value behind an alias is announced under both of its names.
    for (const Route_t& route : routes) {
        const PathBatchWrite_t& write = batch[route.unRecord];
        if (route.ulPath != write.ulPath && IsAnnounced(write))
            PostPathEvent(VREvent_PathValueWritten, route.ulContainer, route.ulPath);
    }
    for (const PathBatchWrite_t& write : batch) {
        if (IsAnnounced(write))
            PostPathEvent(VREvent_PathValueWritten, ulContainer, write.ulPath);
    }
    return eError;
}

// Knows no handlers, and this answer sends ServeDirectly on to StringToHandle.
ETrackedPropertyError CPathManagerBase::FindPathHandler(const std::string&, std::string*,
                                                        IPathHandler** ppHandler) {
    if (ppHandler)
        *ppHandler = nullptr;
    return TrackedProp_UnknownProperty;
}

// The size is reported even on failure, so a caller can ask with a null buffer first. It counts
// the terminator: "abc" needs 4, so a buffer of 3 is refused.
ETrackedPropertyError CPathManagerBase::CopyPathText(std::string_view svText, char* pchBuffer,
                                                     uint32_t unBufferSize, uint32_t* punSizeUsed) {
    if (punSizeUsed)
        *punSizeUsed = static_cast<uint32_t>(svText.size() + 1);
    if (!pchBuffer || unBufferSize <= svText.size())
        return TrackedProp_BufferTooSmall;
    // The copy returns the number of characters written, which is where the terminator goes.
    pchBuffer[svText.copy(pchBuffer, svText.size())] = '\0';
    return TrackedProp_Success;
}

VREvent_t CPathManagerBase::MakePathEvent(EVREventType eType, TrackedDeviceIndex_t unDevice,
                                          Container ulContainer, PathHandle_t ulPath) {
    VREvent_t event{.eType = eType, .unDeviceIndex = unDevice};
    event.data.path = {ulContainer, ulPath};
    return event;
}
