// Writes the two hand skeletons, the right hand's reference poses, its closing animations, the
// poses of a hand on each controller family that draws hands, and the bone masks.

#include "vrcommon/animation/animpose.h"
#include "vrcommon/animation/handskeleton.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <numeric>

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
    std::array<double, 4> bends[3]; ///< For each EHandPoseFrame, at each joint.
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

/// A hand's shape: how far each finger, thumb first, has curled (0 open, 1 around a controller's
/// grip, 2 a fist, a little beyond that squeezed), and how far the thumb has swung out of its
/// rest toward the fingers (degrees).
struct Shape_t {
    std::array<float, 5> curls{};
    float flThumbSwing = 0;
};

constexpr Shape_t Uniform(float flCurl, float flThumbSwing = 0) {
    return {{flCurl, flCurl, flCurl, flCurl, flCurl}, flThumbSwing};
}

/// The bend at a joint for a curl, through the open, grip and fist frames.
double Bend(const Finger_t& finger, size_t unJoint, float flCurl) {
    const auto at = [&](EHandPoseFrame eFrame) { return finger.bends[eFrame][unJoint]; };
    const auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    if (flCurl <= 1)
        return lerp(at(HandPoseFrame_Open), at(HandPoseFrame_GripLimit), flCurl);
    return lerp(at(HandPoseFrame_GripLimit), at(HandPoseFrame_Fist), flCurl - 1);
}

Pose MakeRightHand(const Shape_t& shape) {
    Pose pose;
    pose[HandBone_Wrist] = k_wrist;
    for (size_t unFinger = 0; unFinger < std::size(k_fingers); ++unFinger) {
        const Finger_t& finger = k_fingers[unFinger];
        const float flCurl = shape.curls[unFinger];
        const double flFan = finger.flFan + (unFinger == 0 ? shape.flThumbSwing : 0);
        BoneTransform_t* pBones = &pose[k_fingerMetacarpals[unFinger]];
        pBones[0] =
            ComposeBones(k_palmInWrist, {finger.base, Turn(k_y, flFan) * Turn(k_x, finger.flRoll)});
        pBones[1].rotation = Turn(k_y, finger.flOpenSplay * std::max(0.0f, 1 - flCurl));

        BoneTransform_t& lastJoint = pose[HandBone_FirstAuxiliary + unFinger] = k_wrist;
        for (size_t i = 0; i < finger.lengths.size(); ++i) {
            pBones[i].rotation = pBones[i].rotation * Turn(k_z, -Bend(finger, i, flCurl));
            pBones[i + 1].position.v[0] = finger.lengths[i];
            lastJoint = ComposeBones(lastJoint, pBones[i]);
        }
    }
    return pose;
}

Pose MakeRightHand(EHandPoseFrame eFrame) {
    return MakeRightHand(Uniform(static_cast<float>(eFrame)));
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

/// One frame a second.
tinygltf::Model MakeAnimation(const std::vector<Pose>& shapes) {
    std::vector<Pose> frames;
    std::ranges::transform(shapes, std::back_inserter(frames), FaceAway);
    tinygltf::Model model = MakeRig(frames[0], "right");
    model.buffers.emplace_back();
    std::vector<float> times(frames.size());
    std::iota(times.begin(), times.end(), 0.0f);
    const int nTimes = AddAccessor(model, times, TINYGLTF_TYPE_SCALAR);
    model.accessors[nTimes].minValues = {0};
    model.accessors[nTimes].maxValues = {times.back()};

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

std::vector<Pose> MakeHands(std::initializer_list<Shape_t> shapes) {
    std::vector<Pose> poses;
    for (const Shape_t& shape : shapes)
        poses.push_back(MakeRightHand(shape));
    return poses;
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

/// The shared reference poses of a hand without a controller, by frame. The first three are
/// EHandPoseFrame's.
std::vector<Pose> MakeHandPoses() {
    return MakeHands({
        Uniform(0),                               // open
        Uniform(1),                               // the grip limit, curled
        Uniform(2),                               // a fist
        {{2, 0.05f, 2, 2, 2}},                    // pointing
        Uniform(0.35f, 10),                       // relaxed
        {{1, 0.4f, 0.45f, 0.5f, 0.55f}, 5},       // the thumb resting beside the fingers
        {{0.3f, 0.3f, 0.35f, 0.4f, 0.45f}, 25},   // the thumb raised, as on an upper button
        {{0.8f, 0.3f, 0.35f, 0.4f, 0.45f}, 15},   // the thumb lowered, as on a lower button
        {{0.3f, 0.15f, 0.2f, 0.25f, 0.3f}, 8},    // hanging, pointing down
        {{0.25f, 0.25f, 0.35f, 0.45f, 0.55f}, 4}, // rolled outward
        {{0, 0.25f, 0.3f, 0.35f, 0.4f}, -10},     // the thumb stretched out
        {{0, 2, 2, 2, 2}, -5},                    // thumb up
        {{0.9f, 0.9f, 0.3f, 0.3f, 0.3f}, 30},     // a pinch
        {{0.45f, 0.25f, 0.3f, 0.35f, 0.4f}, 12},  // the thumb at rest over the fingers
        {{0.75f, 0.25f, 0.3f, 0.35f, 0.4f}, 4},   // the thumb drawn back
    });
}

/// A hand closing from open to a fist, in a frame for every fifteenth of the way; with `bSqueeze`
/// it closes beyond a fist, squeezing.
std::vector<Pose> MakeCloseAnimation(bool bSqueeze) {
    constexpr int k_nFrames = 31;
    const float flEnd = bSqueeze ? 2.15f : 2;
    std::vector<Pose> poses;
    for (int nFrame = 0; nFrame < k_nFrames; ++nFrame) {
        const float flCurl = flEnd * static_cast<float>(nFrame) / (k_nFrames - 1);
        poses.push_back(MakeRightHand(Uniform(flCurl, 20 * std::min(flCurl, 1.0f))));
    }
    return poses;
}

/// On a controller the auxiliary bones of the index and middle fingers mark where those fingers'
/// last joints lie on the trigger and on the grip, in every frame.
void MarkTargets(std::vector<Pose>& poses, int nTriggerPulled, int nGripHeld) {
    constexpr int k_nIndexAux = HandBone_FirstAuxiliary + 1, k_nMiddleAux = k_nIndexAux + 1;
    const BoneTransform_t trigger = poses[nTriggerPulled][k_nIndexAux];
    const BoneTransform_t grip = poses[nGripHeld][k_nMiddleAux];
    for (Pose& pose : poses) {
        pose[k_nIndexAux] = trigger;
        pose[k_nMiddleAux] = grip;
    }
}

/// A hand holding a controller with two face buttons, a stick, a thumb rest, a trigger and a grip:
/// the index on the trigger, the other fingers around the grip, the thumb where each input puts it.
std::vector<Pose> MakeTouchPoses() {
    const auto holding = [](float flThumb, float flSwing, float flIndex = 0.6f,
                            float flFingers = 0.9f) {
        return Shape_t{{flThumb, flIndex, flFingers, flFingers, flFingers}, flSwing};
    };
    // The thumb on the stick, moved by x across and by y up and down.
    const auto stick = [&](float flX, float flY, float flPress = 0) {
        return holding(0.6f - 0.12f * flY + flPress, 8 + 10 * flX);
    };
    std::vector<Pose> poses = MakeHands({
        holding(0, -5),               // 0 the thumb lifted
        holding(0.5f, 5, 0.6f, 1),    // 1 the grip held
        holding(0.5f, 5, 0.6f, 0.6f), // 2 the grip loosened
        holding(0.9f, 10, 1, 1),      // 3 a fist around the controller
        holding(0.55f, -12),          // 4 the thumb on the menu button
        holding(0.7f, 14),            // 5 the lower button touched
        holding(0.85f, 14),           // 6 the lower button pressed
        holding(0.5f, 4),             // 7 the upper button touched
        holding(0.65f, 4),            // 8 the upper button pressed
        holding(0.8f, 9),             // 9 both buttons pressed
        holding(0.75f, 11),           // 10 the lower pressed, the upper touched
        holding(0.9f, 25),            // 11 the thumb across the face
        holding(0.4f, 18),            // 12 the thumb on its rest
        stick(0, 0),                  // 13 the stick at rest
        stick(0, 0, 0.15f),           // 14 the stick pressed
        stick(1, 0),
        stick(-1, 0), // 15, 16
        stick(0, -1),
        stick(1, -1), // 17, 18
        stick(-1, -1),
        stick(0, 1), // 19, 20
        stick(1, 1),
        stick(-1, 1),               // 21, 22
        holding(0.5f, 5, 0.05f),    // 23 pointing off the trigger
        holding(0.7f, 8, 1.05f, 1), // 24 the trigger pulled, the grip limit
        holding(0.5f, 5, 0.2f),     // 25 the index lifted off the trigger
    });
    MarkTargets(poses, 24, 1);
    return poses;
}

/// A hand strapped to a controller that senses each finger: the fingers reach out unless curled,
/// and the thumb finds a trackpad, a stick and buttons.
std::vector<Pose> MakeFingerTrackingPoses() {
    const auto reaching = [](float flThumb, float flSwing, float flFingers = 0.15f) {
        return Shape_t{{flThumb, flFingers, flFingers, flFingers, flFingers}, flSwing};
    };
    const auto pad = [&](float flX, float flY) {
        return reaching(0.55f - 0.1f * flY, 6 + 9 * flX);
    };
    const auto stick = [&](float flX, float flY, float flPress = 0) {
        return reaching(0.7f - 0.12f * flY + flPress, 14 + 9 * flX);
    };
    std::vector<Pose> poses = MakeHands({
        reaching(0.9f, 8, 1),   // 0 every finger around the grip
        reaching(0, -5),        // 1 the thumb lifted
        reaching(0, -5, 0.45f), // 2 squeezing
        reaching(0.3f, 0),      // 3 the thumb relaxed
        reaching(0.5f, -10),    // 4 the system button touched
        reaching(0.62f, -10),   // 5 the system button pressed
        reaching(0.35f, 20),
        reaching(0.4f, 25),
        reaching(0.45f, 30),
        reaching(0.5f, 35), // 6-9
        pad(0, 1),
        pad(-1, 1),
        pad(1, 1), // 10-12 the trackpad's upper row
        pad(0, 0),
        pad(-1, 0),
        pad(1, 0), // 13-15 its middle row
        pad(0, -1),
        pad(-1, -1),
        pad(1, -1),         // 16-18 its lower row
        stick(0, 0),        // 19 the stick at rest
        stick(0, 0, 0.15f), // 20 the stick pressed
        stick(-1, 0),
        stick(1, 0), // 21, 22
        stick(0, -1),
        stick(-1, -1),
        stick(1, -1), // 23-25
        stick(0, 1),
        stick(-1, 1),
        stick(1, 1),           // 26-28
        reaching(0.8f, 30),    // 29 the thumb across the face
        reaching(0.7f, 10, 1), // 30 the trigger pulled, the grip limit
        reaching(0.6f, 2),     // 31 the thumb beside the stick
        reaching(0.45f, -8),   // 32 the grip and menu buttons touched
        reaching(0.55f, -8),   // 33 both pressed
        reaching(0.4f, -15),   // 34 the thumb beside the menu button
        reaching(0.5f, -4),    // 35 the grip button pressed
        reaching(0.35f, -20),  // 36 the thumb beyond the menu button
        reaching(0.6f, -14),   // 37 the menu button pressed
    });
    MarkTargets(poses, 30, 0);
    return poses;
}

/// Which bones a mask moves: a finger's bones from its metacarpal (or the one after) to its tip,
/// with its auxiliary bone.
enum EFingerIndex : int { Finger_Thumb, Finger_Index, Finger_Middle, Finger_Ring, Finger_Pinky };

std::string MakeMask(std::initializer_list<EFingerIndex> fingers, bool bWithMetacarpal = true) {
    std::array<float, HandBone_Count> weights{};
    for (const EFingerIndex eFinger : fingers) {
        const int nFirst = k_fingerMetacarpals[eFinger];
        const int nEnd = nFirst + static_cast<int>(k_fingers[eFinger].lengths.size()) + 1;
        for (int nBone = bWithMetacarpal ? nFirst : nFirst + 1; nBone < nEnd; ++nBone)
            weights[nBone] = 1;
        weights[static_cast<int>(HandBone_FirstAuxiliary) + eFinger] = 1;
    }
    std::string sText;
    for (const float flWeight : weights)
        sText += flWeight > 0 ? "1\n" : "0\n";
    return sText;
}

bool WriteMask(const std::string& sPath, const std::string& sText) {
    return CreateDirectoryRecursive(StripFilename(sPath)) && WriteStringToFile(sPath, sText);
}

bool WriteControllerHands(const std::string& sResources) {
    const std::string sShared = JoinPath(sResources, CKeyframedDataResource::k_pchDirectory);
    // The outside maker's driver keeps its hands' files in its own folder.
    const std::string sTouch =
        JoinPath3(StripFilename(sResources), "drivers/halden/resources", "anims");
    const std::string sFingers = JoinPath3(sResources, "devices/onyxacontroller", "anims");
    const struct {
        std::string sPath;
        std::string sText;
    } masks[] = {
        {JoinPath(sShared, "bonemask_thumb.txt"), MakeMask({Finger_Thumb})},
        {JoinPath(sShared, "bonemask_index.txt"), MakeMask({Finger_Index})},
        {JoinPath(sShared, "bonemask_middle.txt"), MakeMask({Finger_Middle})},
        {JoinPath(sShared, "bonemask_ring.txt"), MakeMask({Finger_Ring})},
        {JoinPath(sShared, "bonemask_pinky.txt"), MakeMask({Finger_Pinky})},
        {JoinPath(sTouch, "bonemask_grip.txt"),
         MakeMask({Finger_Middle, Finger_Ring, Finger_Pinky})},
        {JoinPath(sTouch, "bonemask_indexcurl.txt"), MakeMask({Finger_Index})},
        {JoinPath(sTouch, "bonemask_indexnocarpal.txt"), MakeMask({Finger_Index}, false)},
        {JoinPath(sTouch, "bonemask_middlenocarpal.txt"), MakeMask({Finger_Middle}, false)},
        {JoinPath(sFingers, "bonemask_squeeze.txt"),
         MakeMask({Finger_Middle, Finger_Ring, Finger_Pinky}, false)},
    };
    for (const auto& mask : masks) {
        if (!WriteMask(mask.sPath, mask.sText))
            return false;
    }
    return Write(MakeAnimation(MakeCloseAnimation(false)),
                 JoinPath(sShared, "hand_right_closeanim.glb")) &&
           Write(MakeAnimation(MakeTouchPoses()), JoinPath(sTouch, "touch_poses_right.glb")) &&
           Write(MakeAnimation(MakeFingerTrackingPoses()),
                 JoinPath(sFingers, "vr_glove_right_poses.glb")) &&
           Write(MakeAnimation(MakeCloseAnimation(true)),
                 JoinPath(sFingers, "onyxacontroller_anim_closesqueeze.glb"));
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
        Write(MakeAnimation(MakeHandPoses()),
              JoinPath3(argv[1], CKeyframedDataResource::k_pchDirectory, k_pchHandPosesFile)) &&
        WriteControllerHands(argv[1]);
    return bWritten ? 0 : 1;
}
