// glTF skeletons and their animations, as a driver ships them. The first byte chooses text or
// binary glTF and what is read of it.

#include "fuzz/support/fuzzinput.h"
#include "vrcommon/animation/gltfrig.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    if (unSize == 0)
        return 0;
    const bool bBinary = pData[0] & 1;
    const EGltfContent eContent = pData[0] & 2 ? EGltfContent::Animation : EGltfContent::Bones;
    const std::string sPath =
        fuzz::WriteInputFile(bBinary ? "rig.glb" : "rig.gltf", fuzz::AsText(pData + 1, unSize - 1));
    std::string sError;
    const auto rig = ReadGltfRig(sPath, eContent, sError);
    if (!rig)
        return 0;
    // A parent is an earlier bone or none, and each frame has a transform for every bone.
    if (rig->parents.size() != rig->names.size())
        std::abort();
    for (size_t i = 0; i < rig->parents.size(); ++i) {
        if (rig->parents[i] >= static_cast<int>(i) || rig->parents[i] < -1)
            std::abort();
    }
    if (!rig->names.empty() && rig->frames.size() % rig->names.size() != 0)
        std::abort();
    return 0;
}
