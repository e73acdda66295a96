#pragma once

#include "vrcommon/animation/bonetransform.h"

#include <optional>
#include <string>
#include <vector>

enum class EGltfContent {
    Bones,     ///< The rest pose as the only frame.
    Animation, ///< The first animation, if there is one.
};

/// What the runtime takes from a glTF file: every node but "RootNode" is a bone.
struct GltfRig_t {
    std::vector<std::string> names;
    std::vector<int> parents; ///< A bone that the file lists before its parent has none.
    std::vector<float> keyTimes;
    std::vector<BoneTransform_t> frames; ///< Frame by frame, turned to face the runtime's way.
};

/// Trusts nothing in the file.
std::optional<GltfRig_t> ReadGltfRig(const std::string& sPath, EGltfContent eContent,
                                     std::string& sError);
