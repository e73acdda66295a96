#pragma once

#include "tandril/legacy/driverinput.h"
#include "vrcommon/legacy/versionadapter.h"

template <class Interface>
class CEarlierDriverInput final : public CVersionAdapter<Interface, vr::IVRDriverInput> {
public:
    using Error = vr::EVRInputError;
    using Container = vr::PropertyContainerHandle_t;
    using Component = vr::VRInputComponentHandle_t;
    using Bone = vr::VRBoneTransform_t;
    using CEarlierDriverInput::CVersionAdapter::CVersionAdapter;

    Error CreateBooleanComponent(Container ulContainer, const char* pchName,
                                 Component* pulComponent) {
        return m_target.CreateBooleanComponent(ulContainer, pchName, pulComponent);
    }
    Error UpdateBooleanComponent(Component ulComponent, bool bValue, double flTimeOffset) {
        return m_target.UpdateBooleanComponent(ulComponent, bValue, flTimeOffset);
    }
    Error CreateScalarComponent(Container ulContainer, const char* pchName, Component* pulComponent,
                                vr::EVRScalarType eType, vr::EVRScalarUnits eUnits) {
        return m_target.CreateScalarComponent(ulContainer, pchName, pulComponent, eType, eUnits);
    }
    Error UpdateScalarComponent(Component ulComponent, float flValue, double flTimeOffset) {
        return m_target.UpdateScalarComponent(ulComponent, flValue, flTimeOffset);
    }
    Error CreateHapticComponent(Container ulContainer, const char* pchName,
                                Component* pulComponent) {
        return m_target.CreateHapticComponent(ulContainer, pchName, pulComponent);
    }
    Error CreateSkeletonComponent(Container ulContainer, const char* pchName,
                                  const char* pchSkeletonPath, const char* pchBasePosePath,
                                  vr::EVRSkeletalTrackingLevel eTrackingLevel,
                                  const Bone* pGripLimit, uint32_t unGripLimitCount,
                                  Component* pulComponent) {
        return m_target.CreateSkeletonComponent(ulContainer, pchName, pchSkeletonPath,
                                                pchBasePosePath, eTrackingLevel, pGripLimit,
                                                unGripLimitCount, pulComponent);
    }
    Error UpdateSkeletonComponent(Component ulComponent, vr::EVRSkeletalMotionRange eMotionRange,
                                  const Bone* pBones, uint32_t unBoneCount) {
        return m_target.UpdateSkeletonComponent(ulComponent, eMotionRange, pBones, unBoneCount);
    }

    /// Until version 2.
    Error CreateSkeletonComponent(Container ulContainer, const char* pchName,
                                  const char* pchSkeletonPath, const char* pchBasePosePath,
                                  const Bone* pGripLimit, uint32_t unGripLimitCount,
                                  Component* pulComponent) {
        return CreateSkeletonComponent(ulContainer, pchName, pchSkeletonPath, pchBasePosePath,
                                       vr::SkeletalTrackingLevel_Estimated, pGripLimit,
                                       unGripLimitCount, pulComponent);
    }
    /// In version 1.
    Error UpdateSkeletonComponent(Component ulComponent, const Bone* pBones, uint32_t unBoneCount) {
        return UpdateSkeletonComponent(ulComponent, vr::SkeletalMotionRange_WithController, pBones,
                                       unBoneCount);
    }

private:
    using CEarlierDriverInput::CVersionAdapter::m_target;
};

using CVRDriverInput_001 = CEarlierDriverInput<vr::IVRDriverInput_001>;
using CVRDriverInput_002 = CEarlierDriverInput<vr::IVRDriverInput_002>;
using CVRDriverInput_003 = CEarlierDriverInput<vr::IVRDriverInput_003>;
