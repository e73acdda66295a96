// Writes the two hand skeletons and the right hand's reference poses.

#include "vrcommon/animation/animpose.h"
#include "vrcommon/animation/handskeleton.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

#include <tiny_gltf.h>

#include <array>

namespace {

using Pose = std::array<BoneTransform_t, HandBone_Count>;

/// Lengths are in metres and angles in degrees. The palm's space has +x toward the fingers,
/// +y out of the back of the hand and +z toward the little finger.
struct Finger_t {
    const char* pchName;
    vr::HmdVector3_t base;
    double flFan;  ///< Of the metacarpal, toward the thumb.
    double flRoll; ///< About the metacarpal; the thumb bends across the palm.
    std::vector<float> lengths;
    double flOpenSplay;
    std::array<double, 4> bends[3]; ///< At each joint, for each EHandPoseFrame.
};

const Finger_t k_fingers[] = {
    {"thumb",
     {{0.022f, -0.012f, -0.020f}},
     40,
     -65,
     {0.042f, 0.033f, 0.028f},
     0,
     {{0, 5, 5}, {14, 22, 18}, {32, 42, 48}}},
    {"index",
     {{0.022f, 0, -0.013f}},
     9,
     0,
     {0.068f, 0.042f, 0.025f, 0.022f},
     3,
     {{0, 4, 4, 3}, {0, 28, 48, 26}, {2, 82, 100, 62}}},
    {"middle",
     {{0.022f, 0.002f, -0.002f}},
     1,
     0,
     {0.066f, 0.046f, 0.029f, 0.024f},
     0,
     {{0, 4, 4, 3}, {0, 52, 62, 36}, {2, 86, 100, 62}}},
    {"ring",
     {{0.021f, 0.001f, 0.008f}},
     -8,
     0,
     {0.061f, 0.042f, 0.027f, 0.023f},
     -3,
     {{0, 4, 4, 3}, {3, 54, 60, 36}, {6, 86, 100, 62}}},
    {"pinky",
     {{0.019f, -0.002f, 0.016f}},
     -17,
     0,
     {0.058f, 0.032f, 0.019f, 0.020f},
     -6,
     {{0, 4, 4, 3}, {6, 50, 52, 34}, {11, 86, 96, 62}}},
};

vr::HmdQuaternion_t Turn(const vr::HmdVector3d_t& axis, double flDegrees) {
    return Quaternion_FromAxisAngle(axis, DegreesToRadians(flDegrees));
}

constexpr vr::HmdVector3d_t k_x{{1, 0, 0}}, k_y{{0, 1, 0}}, k_z{{0, 0, 1}};

/// Around a controller: the fingers point forward and the back of the hand to the right.
const BoneTransform_t k_wrist{{{0.032f, -0.030f, 0.145f}}, Turn(k_z, 180)};
const BoneTransform_t k_palmInWrist{{}, Turn(k_z, 90) * Turn(k_y, 90)};

Pose MakeRightHand(EHandPoseFrame eFrame) {
    Pose pose;
    pose[HandBone_Wrist] = k_wrist;
    for (size_t unFinger = 0; unFinger < std::size(k_fingers); ++unFinger) {
        const Finger_t& finger = k_fingers[unFinger];
        BoneTransform_t* pBones = &pose[k_fingerMetacarpals[unFinger]];
        pBones[0] = ComposeBones(k_palmInWrist,
                                 {finger.base, Turn(k_y, finger.flFan) * Turn(k_x, finger.flRoll)});
        pBones[1].rotation = Turn(k_y, eFrame == HandPoseFrame_Open ? finger.flOpenSplay : 0);

        BoneTransform_t& lastJoint = pose[HandBone_FirstAuxiliary + unFinger] = k_wrist;
        for (size_t i = 0; i < finger.lengths.size(); ++i) {
            pBones[i].rotation = pBones[i].rotation * Turn(k_z, -finger.bends[eFrame][i]);
            pBones[i + 1].position.v[0] = finger.lengths[i];
            lastJoint = ComposeBones(lastJoint, pBones[i]);
        }
    }
    return pose;
}

/// A node for each bone, in the given pose.
tinygltf::Model MakeRig(const Pose& pose, const std::string& sSide) {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.scenes.emplace_back().nodes = {HandBone_Root};
    model.defaultScene = 0;

    const auto add = [&](const std::string& sName, int nParent) {
        const BoneTransform_t& bone = pose[model.nodes.size()];
        if (nParent != k_nNoBone)
            model.nodes[nParent].children.push_back(static_cast<int>(model.nodes.size()));
        tinygltf::Node& node = model.nodes.emplace_back();
        node.name = sName;
        node.translation.assign(bone.position.v, bone.position.v + 3);
        node.rotation = {bone.rotation.x, bone.rotation.y, bone.rotation.z, bone.rotation.w};
        return static_cast<int>(model.nodes.size() - 1);
    };
    add("root", k_nNoBone);
    add(sSide + "_wrist", HandBone_Root);
    for (const Finger_t& finger : k_fingers) {
        const std::string sPrefix = sSide + "_" + finger.pchName + "_";
        int nParent = HandBone_Wrist;
        for (size_t i = 0; i < finger.lengths.size(); ++i)
            nParent = add(sPrefix + std::to_string(i), nParent);
        add(sPrefix + "tip", nParent);
    }
    for (const Finger_t& finger : k_fingers)
        add(sSide + "_" + finger.pchName + "_aux", HandBone_Root);
    return model;
}

/// As a file holds it.
Pose FaceAway(Pose pose) {
    for (int nBone = HandBone_Wrist; nBone < HandBone_Count; ++nBone) {
        if (nBone == HandBone_Wrist || nBone >= HandBone_FirstAuxiliary)
            pose[nBone] = RotateAboutY180(pose[nBone]);
    }
    return pose;
}

int AddAccessor(tinygltf::Model& model, const std::vector<float>& values, int nType) {
    std::vector<unsigned char>& data = model.buffers[0].data;
    tinygltf::BufferView& view = model.bufferViews.emplace_back();
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = values.size() * sizeof(float);
    const auto* pBytes = reinterpret_cast<const unsigned char*>(values.data());
    data.insert(data.end(), pBytes, pBytes + view.byteLength);

    tinygltf::Accessor& accessor = model.accessors.emplace_back();
    accessor.bufferView = static_cast<int>(model.bufferViews.size() - 1);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.type = nType;
    accessor.count = values.size() / tinygltf::GetNumComponentsInType(nType);
    return static_cast<int>(model.accessors.size() - 1);
}

tinygltf::Model MakeReferencePoses() {
    const Pose frames[] = {FaceAway(MakeRightHand(HandPoseFrame_Open)),
                           FaceAway(MakeRightHand(HandPoseFrame_GripLimit)),
                           FaceAway(MakeRightHand(HandPoseFrame_Fist))};
    tinygltf::Model model = MakeRig(frames[0], "right");
    model.buffers.emplace_back();
    const int nTimes = AddAccessor(model, {0, 1, 2}, TINYGLTF_TYPE_SCALAR);
    model.accessors[nTimes].minValues = {0};
    model.accessors[nTimes].maxValues = {2};

    tinygltf::Animation& animation = model.animations.emplace_back();
    const auto addChannel = [&](int nBone, const char* pchPath, int nValues) {
        tinygltf::AnimationChannel& channel = animation.channels.emplace_back();
        channel.sampler = static_cast<int>(animation.samplers.size());
        channel.target_node = nBone;
        channel.target_path = pchPath;
        animation.samplers.emplace_back().input = nTimes;
        animation.samplers.back().output = nValues;
    };
    for (int nBone = 0; nBone < HandBone_Count; ++nBone) {
        std::vector<float> positions, rotations;
        for (const Pose& frame : frames) {
            const auto [position, q] = BoneTransformFromPose(frame[nBone]);
            positions.insert(positions.end(), position.v, position.v + 3);
            rotations.insert(rotations.end(), {q.x, q.y, q.z, q.w});
        }
        addChannel(nBone, "translation", AddAccessor(model, positions, TINYGLTF_TYPE_VEC3));
        addChannel(nBone, "rotation", AddAccessor(model, rotations, TINYGLTF_TYPE_VEC4));
    }
    return model;
}

bool Write(tinygltf::Model model, const std::string& sPath) {
    return CreateDirectoryRecursive(StripFilename(sPath)) &&
           tinygltf::TinyGLTF().WriteGltfSceneToFile(&model, sPath, true, true, false, true);
}

Pose MirroredBindPose(const CAnimSkeleton& skeleton) {
    CAnimPose mirrored(skeleton);
    MirrorHandPose(mirrored);
    Pose pose;
    std::ranges::copy(mirrored.GetWritableTransforms(), pose.begin());
    return pose;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const auto skeletonPath = [&](bool bRightHand) {
        return JoinPath3(argv[1], CAnimSkeleton::k_pchDirectory,
                         FindDefaultSkeletonForHand(bRightHand).pchFile);
    };
    CAnimSkeleton right;
    const bool bWritten =
        Write(MakeRig(FaceAway(MakeRightHand(HandPoseFrame_Open)), "right"), skeletonPath(true)) &&
        right.Load(skeletonPath(true)) &&
        Write(MakeRig(FaceAway(MirroredBindPose(right)), "left"), skeletonPath(false)) &&
        Write(MakeReferencePoses(),
              JoinPath3(argv[1], CKeyframedDataResource::k_pchDirectory, k_pchHandPosesFile));
    return bWritten ? 0 : 1;
}
