#pragma once

#include "tandril/inputtypes.h"
#include "vrcommon/animation/animresourcemanager.h"

#include <array>
#include <optional>

/// One hand's bones, each relative to its parent.
using HandBones_t = std::array<vr::VRBoneTransform_t, HandBone_Count>;

/// A hand's skeleton and its reference poses, and what is computed from a pose of it.
class CHandSkeleton {
public:
    /// Nothing when one of its files is missing or unsound.
    static std::optional<CHandSkeleton> Load(CAnimResourceManager& resources, bool bRightHand);

    bool IsRightHand() const { return m_bRightHand; }
    const CAnimSkeleton& GetSkeleton() const { return *m_pSkeleton; }
    /// Null for a pose that there is not.
    const HandBones_t* FindReferencePose(vr::EVRSkeletalReferencePose ePose) const {
        return ePose < m_referencePoses.size() ? &m_referencePoses[ePose] : nullptr;
    }

    /// Fills the caller's array, which must have room for all bones.
    vr::EVRInputError Deliver(const HandBones_t& bones, vr::EVRSkeletalTransformSpace eSpace,
                              vr::VRBoneTransform_t* pOutput, uint32_t unCapacity) const;

    /// A finger's curl is 0 in the open hand and 1 in the fist.
    vr::SkeletalSummary_t Summarize(const HandBones_t& bones) const;

private:
    static constexpr size_t k_unFingers = std::size(k_fingerMetacarpals);

    /// In radians, thumb first.
    struct FingerAngles_t {
        std::array<float, k_unFingers> bend;   ///< Summed over its joints.
        std::array<float, k_unFingers> spread; ///< Towards the little finger's side.
    };

    FingerAngles_t Measure(HandBones_t bones) const;

    bool m_bRightHand;
    const CAnimSkeleton* m_pSkeleton;
    std::array<HandBones_t, vr::SkeletalReferencePose_GripLimit + 1> m_referencePoses;
    FingerAngles_t m_openAngles;
    FingerAngles_t m_fistAngles;
};

/// Loads each hand when it is first asked for. For any thread.
class CHandSkeletons {
public:
    explicit CHandSkeletons(vr::IVRResources& resources) : m_resources(resources) {}

    /// Null when it cannot be loaded.
    const CHandSkeleton* Get(bool bRightHand);

private:
    CAnimResourceManager m_resources;
    std::mutex m_mutex;
    std::array<std::optional<CHandSkeleton>, 2> m_hands;
};
