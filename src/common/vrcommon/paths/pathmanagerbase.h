#pragma once

#include "tandril/events.h"
#include "tandril/internal/pathsinternal.h"
#include "tandril/paths.h"
#include "vrcommon/paths/pathhandle.h"

#include <span>
#include <string_view>
#include <vector>

/// Reads and writes values by path, the same way in every process. For any thread.
///
/// A value lies in a property container under its path's property id. Three things lead elsewhere:
/// - An alias path such as /user/hand/left holds another container's handle, and the paths below
///   it continue in that container.
/// - A wildcard path such as /devices/*/input/a/click reads below every alias path that matches.
/// - A handler serves the paths below its root, when they are given as text.
///
/// Records keep their places in a batch, and their handles.
class CPathManagerBase : public vr::IVRPaths {
public:
    vr::ETrackedPropertyError ReadPathBatch(vr::PropertyContainerHandle_t ulContainer,
                                            vr::PathBatchRead_t* pBatch, uint32_t unCount) override;
    /// The records that land in one container are written there as one batch.
    vr::ETrackedPropertyError WritePathBatch(vr::PropertyContainerHandle_t ulContainer,
                                             vr::PathBatchWrite_t* pBatch,
                                             uint32_t unCount) override;
    vr::ETrackedPropertyError FindPathHandler(const std::string& sPath, std::string* psRest,
                                              vr::IPathHandler** ppHandler) override;

protected:
    explicit CPathManagerBase(vr::IVRProperties& properties) : m_properties(properties) {}
    ~CPathManagerBase() = default;

    /// The ending of HandleToString.
    static vr::ETrackedPropertyError CopyPathText(std::string_view svText, char* pchBuffer,
                                                  uint32_t unBufferSize, uint32_t* punSizeUsed);

    static vr::VREvent_t MakePathEvent(vr::EVREventType eType, vr::TrackedDeviceIndex_t unDevice,
                                       vr::PropertyContainerHandle_t ulContainer,
                                       vr::PathHandle_t ulPath);

    vr::IVRProperties& m_properties;

private:
    using Container = vr::PropertyContainerHandle_t;
    struct Location_t;
    struct Route_t;

    Location_t Locate(Container ulContainer, vr::PathHandle_t ulPath) const;
    vr::ETrackedPropertyError ReadOne(Container ulContainer, vr::PathBatchRead_t& read);
    vr::ETrackedPropertyError WriteOne(Container ulContainer, vr::PathBatchWrite_t& write);

    template <class Record>
    bool ServeDirectly(Container ulContainer, Record& record);
    template <class Record>
    vr::ETrackedPropertyError RunBatch(Container ulContainer, std::span<Record> batch,
                                       std::vector<Route_t>& routes);
};
