/*
 * Fills the skeletons, keyframes and bone masks that poses are computed from. The first two take
 * what they need from a rig that ReadGltfRig returns; masks are parsed from text. Each Load reads
 * its file before it touches the members, so a failed read leaves the earlier content in place.
 */
#include "vrcommon/animation/animresource.h"

#include "vrcommon/animation/gltfrig.h"
#include "vrcore/files.h"
#include "vrcore/strings.h"

bool CAnimSkeleton::Load(const std::string& sAbsolutePath) {
    std::string sError;
    const std::optional<GltfRig_t> rig = ReadGltfRig(sAbsolutePath, EGltfContent::Bones, sError);
    if (!rig) {
        LogWithLevel(LogLevel_Error, "[AnimSkeleton] Failed to load GLTF file: %s", sError.c_str());
        return false;
    }

    m_bones.clear();
    for (size_t unBone = 0; unBone < rig->names.size(); ++unBone) {
        Bone_t bone{.sName = rig->names[unBone],
                    .nParent = rig->parents[unBone],
                    .bind = rig->frames[unBone],
                    .modelBind = rig->frames[unBone]};
        if (bone.nParent != k_nNoBone) {
            // This bone is not in m_bones yet, so GetBoneCount() is the index it is about to get.
            // Its parent must be there already, which holds because ReadBones accepts only parents
            // with a lower index.
            m_bones[bone.nParent].children.push_back(GetBoneCount());
            bone.modelBind = ComposeBones(m_bones[bone.nParent].modelBind, bone.bind);
        }
        m_bones.push_back(std::move(bone));
    }
    return true;
}

std::span<const int> CAnimSkeleton::GetChildren(int nBone) const {
    return IsBone(nBone) ? std::span(m_bones[nBone].children) : std::span<const int>();
}

int CAnimSkeleton::GetChildCount(int nBone) const {
    // -1 tells a bad index from a bone without children; GetChild's range check fails for both.
    return IsBone(nBone) ? static_cast<int>(GetChildren(nBone).size()) : -1;
}

int CAnimSkeleton::GetChild(int nBone, int nIndex) const {
    return nIndex >= 0 && nIndex < GetChildCount(nBone) ? GetChildren(nBone)[nIndex] : k_nNoBone;
}

const char* CAnimSkeleton::GetBoneName(int nBone) const {
    return IsBone(nBone) ? m_bones[nBone].sName.c_str() : nullptr;
}

bool CKeyframedDataResource::Load(const std::string& sAbsolutePath) {
    std::string sError;
    std::optional<GltfRig_t> rig = ReadGltfRig(sAbsolutePath, EGltfContent::Animation, sError);
    if (!rig) {
        LogWithLevel(LogLevel_Error, "[KeyFramedDataResource] Failed to load GLTF file: %s",
                     sError.c_str());
        return false;
    }
    m_keyTimes = std::move(rig->keyTimes);
    m_transforms = std::move(rig->frames);
    return true;
}

std::span<const BoneTransform_t> CKeyframedDataResource::GetFrame(int nFrame) const {
    if (nFrame < 0 || nFrame >= GetFrameCount())
        return {};
    // The check above rules out zero keys. With 3 keys and 93 transforms a frame has 31 bones, and
    // frame 2 starts at entry 62.
    const size_t unBones = m_transforms.size() / m_keyTimes.size();
    return std::span(m_transforms).subspan(nFrame * unBones, unBones);
}

bool CBoneMaskResource::Load(const std::string& sAbsolutePath) {
    const std::optional<std::string> sText = TryReadTextFile(sAbsolutePath);
    if (!sText)
        return false;
    m_weights.clear();
    for (const std::string& sLine : SplitString(*sText, '\n')) {
        // An empty line takes up no bone index: 0.5, an empty line and 1 give bone 0 the weight
        // 0.5 and bone 1 the weight 1.
        if (!sLine.empty())
            m_weights.push_back(static_cast<float>(StringToDouble(sLine)));
    }
    return true;
}
