#pragma once

#include "vrcommon/animation/bonetransform.h"

#include <span>
#include <string>
#include <vector>

inline constexpr int k_nNoBone = -1;

/// A file that poses are computed from. It does not change once it is loaded.
class CAnimResource {
public:
    virtual ~CAnimResource() = default;

    /// False for a file that is missing or unsound.
    virtual bool Load(const std::string& sAbsolutePath) = 0;
};

/// The bones of a glTF file and their bind pose. A parent always comes before its children.
class CAnimSkeleton : public CAnimResource {
public:
    static constexpr const char* k_pchDirectory = "skeletons";

    bool Load(const std::string& sAbsolutePath) override;

    int GetBoneCount() const { return static_cast<int>(m_bones.size()); }

    /// These answer -1, or nothing, for an index out of range.
    int GetParent(int nBone) const { return IsBone(nBone) ? m_bones[nBone].nParent : k_nNoBone; }
    int GetChildCount(int nBone) const;
    int GetChild(int nBone, int nIndex) const;
    std::span<const int> GetChildren(int nBone) const;
    const char* GetBoneName(int nBone) const;

    bool IsBone(int nBone) const { return nBone >= 0 && nBone < GetBoneCount(); }

    const BoneTransform_t& GetBindTransform(int nBone) const { return m_bones[nBone].bind; }
    const BoneTransform_t& GetModelBindTransform(int nBone) const {
        return m_bones[nBone].modelBind;
    }

private:
    struct Bone_t {
        std::string sName;
        int nParent = k_nNoBone;
        std::vector<int> children;
        BoneTransform_t bind;
        BoneTransform_t modelBind;
    };

    std::vector<Bone_t> m_bones;
};

/// The frames of a glTF file's first animation, or its rest pose as the only frame.
class CKeyframedDataResource : public CAnimResource {
public:
    static constexpr const char* k_pchDirectory = "anims";

    bool Load(const std::string& sAbsolutePath) override;

    int GetFrameCount() const { return static_cast<int>(m_keyTimes.size()); }

    /// In bone space. Empty for a frame out of range.
    std::span<const BoneTransform_t> GetFrame(int nFrame) const;

private:
    std::vector<float> m_keyTimes;
    std::vector<BoneTransform_t> m_transforms; ///< Frame by frame.
};

/// A text file with one weight a line, in bone order.
class CBoneMaskResource : public CAnimResource {
public:
    static constexpr const char* k_pchDirectory = "anims";

    bool Load(const std::string& sAbsolutePath) override;

    /// 0 for a bone that the file does not reach.
    float GetWeight(int nBone) const {
        return static_cast<size_t>(nBone) < m_weights.size() ? m_weights[nBone] : 0;
    }

private:
    std::vector<float> m_weights;
};
