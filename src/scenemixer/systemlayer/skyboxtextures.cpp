/*
 * Turns the environment settings' texts into image files and a background colour, then loads those
 * files as sets of six faces without ever waiting for one. The images that ChooseEnvironment picks
 * are what Apply takes: it compares them with the paths asked for last and marks each changed set
 * as pending. UpdateSkyboxTextures then polls the pending sets frame by frame, and BuildFrame
 * describes whatever has finished. The pictures of the scene test go their own way:
 * LoadSceneTestTexture reads their description, and LoadPendingTestTextures polls for them until
 * both have loaded or failed.
 */
#include "scenemixer/systemlayer/skyboxtextures.h"

#include "tandril/internal/rendermodelsinternal.h"
#include "tandril/rendermodels.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/color.h"
#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr char k_pchDefaultSky[] = "backgrounds/aurorasky.png";
constexpr char k_pchDefaultReflection[] = "reflections/dashboard_lights.png";
/// The two tables of the lighting from quads, numbered 1 and 2.
constexpr char k_pchLightingTable[] = "reflections/ltc_%d.dds";
constexpr char k_pchFaceNumber[] = "%d";

// Each value is both the index of the face and the number in the file name, so
// "reflections/ltc_1.dds" lands in face 1.
constexpr size_t k_unLightingTableFaces[] = {1, 2};
constexpr size_t k_unFloorReflectionFace = 3;

/// The path with its literal "%d" replaced by the number. It is no format: a path is the user's
/// text, and may hold any other "%" too.
std::string NumberFace(const std::string& sPath, size_t unNumber) {
    std::string sNamed = sPath;
    const std::string sNumber = std::to_string(unNumber);
    // The search goes on behind the inserted digits, so every "%d" is replaced: "a%d/b%d.png" with
    // 3 gives "a3/b3.png".
    for (size_t unAt = sNamed.find(k_pchFaceNumber); unAt != std::string::npos;
         unAt = sNamed.find(k_pchFaceNumber, unAt + sNumber.size()))
        sNamed.replace(unAt, std::size(k_pchFaceNumber) - 1, sNumber);
    return sNamed;
}

std::string ResolveImage(const std::string& sText,
                         const std::function<std::string(const std::string&)>& resolveResource) {
    if (sText.empty())
        return {};
    return sText.starts_with('/') ? sText : resolveResource(sText);
}

// Compares only the first seven characters, in either case, so white with an alpha, such as
// "#ffffff80", counts too.
bool IsWhite(std::string_view svText) {
    constexpr std::string_view k_svWhite = "#FFFFFF";
    return svText.size() >= k_svWhite.size() &&
           std::ranges::equal(svText.substr(0, k_svWhite.size()), k_svWhite,
                              [](char a, char b) { return std::toupper(a) == b; });
}

} // namespace

std::optional<EnvironmentChoice_t>
ChooseEnvironment(const EnvironmentTexts_t& texts,
                  const std::function<std::string(const std::string&)>& resolveResource) {
    EnvironmentChoice_t choice;
    const std::string& sBackground = texts.sBackground;
    // The order of the cases matters. "#FFFFFF" has seven characters and would pass as a plain
    // colour below, so white is sorted out first; it leaves no image and the default background
    // colour, opaque black.
    if (sBackground.empty()) {
        choice.images.sBackground = resolveResource(k_pchDefaultSky);
        if (choice.images.sBackground.empty())
            return std::nullopt;
    } else if (IsWhite(sBackground)) {
        // A view of nothing but white is never what the user wants.
    } else if (sBackground.starts_with('#') &&
               (sBackground.size() == 7 || sBackground.size() == 9)) {
        // Seven characters are "#RRGGBB" and nine are "#RRGGBBAA". A text of that length that does
        // not parse keeps the default colour.
        choice.backgroundColor = ParseHtmlColor(sBackground).value_or(choice.backgroundColor);
    } else {
        // Also reached by a "#" text of any other length, which is then taken as a resource name.
        choice.images.sBackground = ResolveImage(sBackground, resolveResource);
    }

    // An empty text means the default for the reflections, but simply no image for the floor and
    // the motes. What the resolver returns here is taken as it is; only the default sky can make
    // the whole choice fail.
    choice.images.sReflection = texts.sReflection.empty()
                                    ? resolveResource(k_pchDefaultReflection)
                                    : ResolveImage(texts.sReflection, resolveResource);
    choice.images.sFloorReflection = ResolveImage(texts.sFloorReflection, resolveResource);
    if (!texts.sMotes.empty())
        choice.images.sMotes = resolveResource(texts.sMotes);
    return choice;
}

std::array<std::string, 6>
ListSkyboxFaceFiles(const std::string& sPath, bool bReflection, const std::string& sFloorReflection,
                    const std::function<std::string(const std::string&)>& resolveResource) {
    std::array<std::string, 6> files;
    if (bReflection) {
        // Just one image of the reflection path is used, since the next three faces are given to
        // the tables and the floor: "room%d.png" gives "room1.png" in face 0. Faces 4 and 5 stay
        // empty.
        files[0] = NumberFace(sPath, 1);
        for (const size_t unFace : k_unLightingTableFaces)
            files[unFace] = resolveResource(NumberFace(k_pchLightingTable, unFace));
        files[k_unFloorReflectionFace] = sFloorReflection;
        return files;
    }
    if (sPath.find(k_pchFaceNumber) == std::string::npos) {
        files[0] = sPath;
        return files;
    }
    for (size_t i = 0; i < files.size(); ++i)
        files[i] = NumberFace(sPath, i + 1);
    return files;
}

std::optional<SceneTestEyes_t> ParseSceneTest(const Json::Value& document,
                                              const std::string& sPath) {
    SceneTestEyes_t eyes;
    const char* const k_eyeNames[] = {"L", "R"};
    for (size_t i = 0; i < eyes.size(); ++i) {
        const Json::Value& eye = JsonMember(document, k_eyeNames[i]);
        if (!JsonToFloats(JsonMember(eye, "matProj"), eyes[i].matProj) ||
            !JsonToFloats(JsonMember(eye, "matRendered"), eyes[i].matRendered) ||
            !JsonToFloats(JsonMember(eye, "matTexDetails"), eyes[i].matTexDetails))
            return std::nullopt;
        eyes[i].sImagePath = StripExtension(sPath) + "-" + k_eyeNames[i] + ".png";
    }
    return eyes;
}

/// Asks for the texture of the file, without waiting: whether it is still loading.
bool LoadFileTexture(gpu::IDevice& device, const std::string& sPath,
                     const TextureOptions_t& options, gpu::CRef<gpu::ITexture>& pTexture,
                     EVRRenderModelError* peError = nullptr) {
    IVRRenderModels* pModels = vr_internal::VRRenderModels();
    IVRRenderModelsInternal* pModelsInternal = vr_internal::VRRenderModelsInternal();
    const TextureID_t nTexture =
        pModels && pModelsInternal ? pModelsInternal->FindOrAddTextureFile(sPath.c_str(), &options)
                                   : k_nInvalidTextureId;
    // Stands when the interfaces are missing or the file gets no id. It differs from the loading
    // state, so callers take the file as finished and do not poll for it forever.
    EVRRenderModelError eError = VRRenderModelError_InvalidTexture;
    if (nTexture != k_nInvalidTextureId) {
        void* pNative = nullptr;
        eError = pModels->LoadDeviceTexture_Async(nTexture, &device, &pNative);
        if (eError == VRRenderModelError_None && pNative) {
            // The reference is made before FreeDeviceTexture gives back what the load handed out;
            // pTexture is left untouched in all other cases.
            pTexture = gpu::CRef(static_cast<gpu::ITexture*>(pNative));
            pModels->FreeDeviceTexture(pNative);
        }
    }
    if (peError)
        *peError = eError;
    return eError == VRRenderModelError_Loading;
}

bool CSkyboxTextureSet::Load(gpu::IDevice& device, const std::array<std::string, 6>& files) {
    constexpr TextureOptions_t k_asStored{
        .bGenerateMips = false, .bAllowCompression = false, .bPremultiplyAlpha = false};
    bool bLoading = false;
    for (size_t i = 0; i < m_faces.size(); ++i) {
        // A face that has arrived is not asked for again, while one that failed is asked for at
        // each call until the set is done. The "|=" always evaluates its right side, so all faces
        // start loading in the same call rather than one after another.
        if (!m_faces[i].pPending && !files[i].empty())
            bLoading |= LoadFileTexture(device, files[i], k_asStored, m_faces[i].pPending);
    }
    if (bLoading)
        return false;
    // Swaps all faces at once, so a set never shows a mix of old and new. A face that failed or
    // has no file becomes null here, even if it had a texture before.
    for (Face_t& face : m_faces)
        face.pCurrent = std::exchange(face.pPending, nullptr);
    return true;
}

void CSkyboxTextureSet::Release() {
    m_faces = {};
}

Skybox_t CSkyboxTextureSet::Describe() const {
    Skybox_t skybox;
    for (size_t i = 0; i < m_faces.size(); ++i) {
        if (m_faces[i].pCurrent)
            skybox.textures[i] = m_faces[i].pCurrent->GetSharedHandle();
        // The files are read as they are stored, so their format tells.
        skybox.colorSpaces[i] = ColorSpace_Auto;
    }
    return skybox;
}

void CSkyboxTextures::Apply(const EnvironmentImages_t& images) {
    // Forgetting the applied paths makes the comparisons below see a change, so the same files are
    // requested anew.
    if (m_reflectionReload.Take()) {
        m_reflectionTextures.Release();
        m_reflection.sApplied.clear();
        m_sFloorReflection.clear();
    }
    Request(images.sBackground, m_background, m_backgroundTextures,
            "Loading background skybox texture async '%s'\n");
    Request(images.sReflection, m_reflection, m_reflectionTextures,
            "Loading reflection skybox texture async '%s'\n");
    Request(images.sMotes, m_motes, m_motesTextures, "Loading motes skybox texture async '%s'\n");
    if (images.sFloorReflection != m_sFloorReflection) {
        // The floor is a face of the reflection set, which is loaded again whole.
        m_reflectionTextures.Release();
        m_sFloorReflection = images.sFloorReflection;
        // Must come after the reflection's Request, so that sApplied is already the new path.
        // Copying it back starts a load even where the set had finished and sPending was empty.
        m_reflection.sPending = m_reflection.sApplied;
        LogInfo("Loading floor reflection skybox texture async '%s'\n", m_sFloorReflection.c_str());
    }
}

void CSkyboxTextures::Request(const std::string& sPath, Requested_t& requested,
                              CSkyboxTextureSet& set, const char* pchLogFormat) {
    if (sPath == requested.sApplied)
        return;
    // Drops the half-loaded faces too. Load skips a face that already has a pending texture, so
    // one left from the former path would end up in the new set.
    set.Release();
    requested.sApplied = sPath;
    // An empty path leaves nothing pending, which turns the set off.
    requested.sPending = sPath;
    LogInfo(pchLogFormat, sPath.c_str());
}

void CSkyboxTextures::UpdateSkyboxTextures(gpu::IDevice& device) {
    LoadSkyboxTextureSet(device, m_background, m_backgroundTextures, false);
    LoadSkyboxTextureSet(device, m_reflection, m_reflectionTextures, true);
    LoadSkyboxTextureSet(device, m_motes, m_motesTextures, false);
}

void CSkyboxTextures::LoadSkyboxTextureSet(gpu::IDevice& device, Requested_t& requested,
                                           CSkyboxTextureSet& set, bool bReflection) {
    if (requested.sPending.empty())
        return;
    // Cleared also when faces have failed, so a bad file is not tried in every frame; it is tried
    // again when a new request comes.
    if (set.Load(device, ListSkyboxFaceFiles(requested.sPending, bReflection, m_sFloorReflection,
                                             GetResourceFullPath)))
        requested.sPending.clear();
}

void CSkyboxTextures::BuildFrame(const SystemLayerSharedState_t& state, Skybox_t& skybox) const {
    skybox = {};
    // A client's skybox replaces the background whole, and goes out with the default dome rather
    // than m_dome.
    if (state.HasSkyboxOverride()) {
        skybox.textures = state.ulSkyboxOverrideTextures;
        skybox.colorSpaces = state.eSkyboxOverrideColorSpaces;
        return;
    }
    skybox = m_backgroundTextures.Describe();
    // Face 0 is filled for a panorama and for a cube alike, so it tells whether there is a
    // background to project.
    if (skybox.textures[0] != 0)
        skybox.dome = m_dome;
}

void CSkyboxTextures::Release() {
    for (CSkyboxTextureSet* pSet : {&m_backgroundTextures, &m_reflectionTextures, &m_motesTextures})
        pSet->Release();
    m_sceneTestEyes.reset();
}

void CSkyboxTextures::LoadSceneTestTexture() {
    const std::string sPath = GetEnvironmentVariableAsString("SCENE_TEST_PATH");
    if (sPath.empty())
        return;
    Json::Value document;
    if (Json_ReadFile(sPath, document) != JsonResult_Ok)
        return;
    // If the variable, the file or the matrices are missing, the eyes stay as they were. Only the
    // description is read here, with both pictures still marked as pending.
    if (auto eyes = ParseSceneTest(document, sPath))
        m_sceneTestEyes = std::move(eyes);
}

void CSkyboxTextures::LoadPendingTestTextures(gpu::IDevice& device) {
    if (!m_sceneTestEyes)
        return;
    constexpr TextureOptions_t k_forTest{
        .bGenerateMips = true, .bAllowCompression = true, .bPremultiplyAlpha = false};
    for (SceneTestEye_t& eye : *m_sceneTestEyes) {
        EVRRenderModelError eError{};
        // The order of the two tests keeps a finished eye from being loaded again. A failure ends
        // the wait as well, and the log line shows its error code, 0 being success.
        if (!eye.bPending ||
            LoadFileTexture(device, eye.sImagePath, k_forTest, eye.pTexture, &eError))
            continue;
        LogInfo("Finished loading scene test texture: %s [%d]", eye.sImagePath.c_str(), eError);
        eye.bPending = false;
    }
}
