/*
 * Turns a glTF file into bone names, parents, key times and frames of bone-space transforms.
 * ReadBones numbers the bones and lays down one rest frame; ReadAnimation repeats that frame for
 * each further key, and only then do the channels overwrite parts of it, since they index into
 * frames that must exist. Indices, offsets and counts from the file go through Require before they
 * are used.
 */
#include "vrcommon/animation/gltfrig.h"

#include "vrcommon/animation/animresource.h"
#include "vrcore/paths.h"

#include <tiny_gltf.h>

#include <cstring>
#include <stdexcept>

// Unsound content throws, as the parser underneath may; ReadGltfRig catches both.

namespace {

// Caps on what a file can make the reader allocate. The second counts bones times keys: 31 bones
// allow 135300 keys.
constexpr size_t k_unMaxBones = 4096;
constexpr size_t k_unMaxTransforms = 1 << 22;

void Require(bool bCondition, const char* pchProblem) {
    if (!bCondition)
        throw std::runtime_error(pchProblem);
}

template <typename T>
const T& Element(const std::vector<T>& items, int nIndex) {
    Require(nIndex >= 0 && static_cast<size_t>(nIndex) < items.size(), "index out of range");
    return items[nIndex];
}

tinygltf::Model ReadModel(const std::string& sPath, EGltfContent eContent) {
    tinygltf::TinyGLTF loader;
    // Images are accepted undecoded, as nothing here uses them.
    loader.SetImageLoader([](tinygltf::Image*, int, std::string*, std::string*, int, int,
                             const unsigned char*, int, void*) { return true; },
                          nullptr);
    // Only animation keys are read from buffers, so a file read for its bones may come without
    // any.
    const unsigned unSections =
        tinygltf::REQUIRE_SCENE | tinygltf::REQUIRE_NODES |
        (eContent == EGltfContent::Animation ? tinygltf::REQUIRE_BUFFERS : 0);

    tinygltf::Model model;
    std::string sError, sWarning;
    const bool bRead =
        GetFileExtension(sPath) == "glb"
            ? loader.LoadBinaryFromFile(&model, &sError, &sWarning, sPath, unSections)
            : loader.LoadASCIIFromFile(&model, &sError, &sWarning, sPath, unSections);
    Require(bRead && sError.empty(), sError.c_str());
    return model;
}

/// The accessor's elements, each of unComponents floats.
std::vector<float> ReadFloats(const tinygltf::Model& model, int nAccessor, size_t unComponents) {
    const tinygltf::Accessor& accessor = Element(model.accessors, nAccessor);
    const tinygltf::BufferView& view = Element(model.bufferViews, accessor.bufferView);
    Require(accessor.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT, "keys are not floats");

    std::span<const unsigned char> bytes = Element(model.buffers, view.buffer).data;
    // Each offset is checked against the bytes still left, so the two are never added and cannot
    // overflow.
    for (const size_t unOffset : {view.byteOffset, accessor.byteOffset}) {
        Require(unOffset <= bytes.size(), "keys start beyond their buffer");
        bytes = bytes.subspan(unOffset);
    }
    // Dividing avoids the overflow that multiplying a huge count could cause. With 100 bytes left
    // and 3 floats an element, 8 elements fit.
    Require(accessor.count > 0 && accessor.count <= bytes.size() / (unComponents * sizeof(float)),
            "keys do not fit their buffer");

    std::vector<float> values(accessor.count * unComponents);
    // Copied as bytes because the data need not be aligned for floats.
    memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

BoneTransform_t RestTransform(const tinygltf::Node& node) {
    BoneTransform_t bone;
    // A property that the file leaves out has an empty vector, and the bone keeps its zero
    // position or identity rotation. glTF puts w last, hence r[3] below.
    if (const auto& t = node.translation; t.size() == 3)
        bone.position = Vector_ToFloat({{t[0], t[1], t[2]}});
    if (const auto& r = node.rotation; r.size() == 4)
        bone.rotation = {.w = r[3], .x = r[0], .y = r[1], .z = r[2]};
    return bone;
}

/// Fills in the bones at rest, and returns each node's bone.
std::vector<int> ReadBones(const tinygltf::Model& model, GltfRig_t& rig) {
    Require(model.nodes.size() <= k_unMaxBones, "too many nodes");
    std::vector<int> boneOfNode;
    for (const tinygltf::Node& node : model.nodes) {
        const bool bIsBone = node.name != "RootNode";
        // Bone numbers skip RootNode: the nodes RootNode, Root and Wrist map to -1, 0 and 1.
        boneOfNode.push_back(bIsBone ? static_cast<int>(rig.names.size()) : k_nNoBone);
        if (bIsBone) {
            rig.names.push_back(node.name);
            rig.frames.push_back(RestTransform(node));
        }
    }
    Require(!rig.names.empty(), "no bones");

    rig.parents.assign(rig.names.size(), k_nNoBone);
    for (size_t unNode = 0; unNode < model.nodes.size(); ++unNode) {
        for (const int nChildNode : model.nodes[unNode].children) {
            // The comparison keeps parents before their children, as CAnimSkeleton::Load and
            // BonesToModelSpace need, and so rules out cycles. It also fails when the child is
            // RootNode, at -1, which would index outside the parents.
            if (const int nChild = Element(boneOfNode, nChildNode); nChild > boneOfNode[unNode])
                rig.parents[nChild] = boneOfNode[unNode];
        }
    }
    return boneOfNode;
}

void ReadChannel(const tinygltf::Model& model, const tinygltf::AnimationChannel& channel, int nBone,
                 GltfRig_t& rig) {
    const bool bRotation = channel.target_path == "rotation";
    if (nBone == k_nNoBone || (!bRotation && channel.target_path != "translation"))
        return;

    const size_t unComponents = bRotation ? 4 : 3;
    const std::vector<float> values = ReadFloats(
        model, Element(model.animations[0].samplers, channel.sampler).output, unComponents);
    const size_t unKeys = values.size() / unComponents;
    // Keeps the frame index below in bounds. A channel with fewer keys leaves the rest pose in the
    // frames after its last.
    Require(unKeys <= rig.keyTimes.size(), "a channel has more keys than the first");

    for (size_t unKey = 0; unKey < unKeys; ++unKey) {
        const float* v = &values[unKey * unComponents];
        // Key 2 of bone 5 among 31 bones is entry 67.
        BoneTransform_t& bone = rig.frames[unKey * rig.names.size() + nBone];
        if (bRotation)
            bone.rotation = InHemisphereOf(k_identityQuaternion, {v[3], v[0], v[1], v[2]});
        else
            bone.position = {{v[0], v[1], v[2]}};
    }
}

void ReadAnimation(const tinygltf::Model& model, const std::vector<int>& boneOfNode,
                   GltfRig_t& rig) {
    const tinygltf::Animation& animation = model.animations[0];
    // The first channel's key times serve the whole rig; the other channels are matched to them by
    // key index, not by time.
    const int nFirstSampler = Element(animation.channels, 0).sampler;
    rig.keyTimes = ReadFloats(model, Element(animation.samplers, nFirstSampler).input, 1);
    Require(rig.keyTimes.size() <= k_unMaxTransforms / rig.names.size(), "too many keys");

    // A copy, because a vector cannot insert a range of its own elements. Frame 0 is already
    // there, so the loop starts at 1.
    const std::vector<BoneTransform_t> rest = rig.frames;
    for (size_t unFrame = 1; unFrame < rig.keyTimes.size(); ++unFrame)
        rig.frames.insert(rig.frames.end(), rest.begin(), rest.end());
    for (const tinygltf::AnimationChannel& channel : animation.channels)
        ReadChannel(model, channel, Element(boneOfNode, channel.target_node), rig);
}

} // namespace

std::optional<GltfRig_t> ReadGltfRig(const std::string& sPath, EGltfContent eContent,
                                     std::string& sError) try {
    const tinygltf::Model model = ReadModel(sPath, eContent);
    GltfRig_t rig{.keyTimes = {0}};
    const std::vector<int> boneOfNode = ReadBones(model, rig);
    if (eContent == EGltfContent::Animation && !model.animations.empty())
        ReadAnimation(model, boneOfNode, rig);

    for (size_t unEntry = 0; unEntry < rig.frames.size(); ++unEntry) {
        // Only the children of bone 0 are turned; deeper bones inherit it through their parents.
        // The remainder is the bone: among 31 bones, entry 63 is bone 1 of frame 2.
        if (rig.parents[unEntry % rig.parents.size()] == 0)
            rig.frames[unEntry] = RotateAboutY180(rig.frames[unEntry]);
    }
    return rig;
} catch (const std::exception& error) {
    sError = error.what();
    return std::nullopt;
}
