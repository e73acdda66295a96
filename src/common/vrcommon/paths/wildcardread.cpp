#include "vrcommon/paths/wildcardread.h"

#include "vrcommon/paths/pathhandle.h"
#include "vrcore/log.h"

using namespace vr;

namespace {

struct Match_t {
    PropertyContainerHandle_t ulTarget;
    PathHandle_t ulRestPath;
};

PropertyInfo_t CopyTargets(const std::vector<Match_t>& matches, std::span<std::byte> buffer) {
    PropertyInfo_t total{.unTag = k_unUint64PropertyTag};
    for (const Match_t& match : matches) {
        if (total.unSize + sizeof(match.ulTarget) <= buffer.size())
            std::memcpy(&buffer[total.unSize], &match.ulTarget, sizeof(match.ulTarget));
        else
            total.eError = TrackedProp_BufferTooSmall;
        total.unSize += sizeof(match.ulTarget);
    }
    return total;
}

PropertyInfo_t ConcatenateValues(const CPathAccessor& paths, std::vector<Match_t> matches,
                                 std::span<std::byte> buffer) {
    std::ranges::stable_sort(matches, {}, &Match_t::ulTarget);

    PropertyInfo_t total;
    for (const Match_t& match : matches) {
        if (match.ulTarget == k_ulInvalidPropertyContainer)
            continue;
        // Once the buffer is full, this only asks for the size.
        const auto room = buffer.subspan(std::min<size_t>(total.unSize, buffer.size()));
        const PropertyInfo_t value =
            paths.Read(match.ulTarget, match.ulRestPath, room.data(), room.size());
        if (value.eError == TrackedProp_UnknownProperty)
            continue;
        if (value.eError != TrackedProp_Success && value.eError != TrackedProp_BufferTooSmall)
            return {.eError = value.eError};
        if (total.unTag != k_unInvalidPropertyTag && total.unTag != value.unTag)
            return {.eError = TrackedProp_WrongDataType};
        total.unTag = value.unTag;
        total.unSize += value.unSize;
    }
    if (total.unSize > buffer.size())
        total.eError = TrackedProp_BufferTooSmall;
    return total;
}

} // namespace

PropertyInfo_t ReadWildcardPath(IVRPaths& paths, IVRProperties& properties,
                                PropertyContainerHandle_t ulContainer, PathHandle_t ulWildcard,
                                std::span<std::byte> buffer) {
    const CPropertyAccessor accessor(&properties);
    ETrackedPropertyError eError;
    const auto entries = accessor.GetArray<PathWildcardEntry_t>(
        k_ulPathAliasInfoContainer, PathHandleToPropertyId(ulWildcard), &eError);
    if (entries.empty())
        return {.eError = eError};

    const bool bWantsTargets = entries.front().ulRestPath == k_ulInvalidPathHandle;
    std::vector<Match_t> matches;
    for (const PathWildcardEntry_t& entry : entries) {
        if ((entry.ulRestPath == k_ulInvalidPathHandle) != bWantsTargets) {
            LogInfo("Reads of container handles can't be mixed with reads of actual values in the "
                    "same wildcard\n");
            return {.eError = TrackedProp_InvalidOperation};
        }
        const auto ulTarget = accessor.TryGet<PropertyContainerHandle_t>(
            ulContainer, PathHandleToPropertyId(entry.ulAliasPath), &eError);
        if (eError == TrackedProp_InvalidDevice)
            return {.eError = eError};
        if (ulTarget)
            matches.push_back({*ulTarget, entry.ulRestPath});
    }
    return bWantsTargets ? CopyTargets(matches, buffer)
                         : ConcatenateValues(CPathAccessor(&paths), std::move(matches), buffer);
}
