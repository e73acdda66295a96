#pragma once

#include "gpu/device.h"
#include "scenemixer/context/outputcontrols.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <json/value.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

/// The images around the room, as files; empty is none.
struct EnvironmentImages_t {
    std::string sBackground;
    std::string sReflection;
    std::string sFloorReflection; ///< Shown in the floor, as part of the reflection set.
    std::string sMotes;
};

/// The texts of the settings that choose them.
struct EnvironmentTexts_t {
    std::string sBackground; ///< An image, or "#RRGGBB" or "#RRGGBBAA" for a plain colour.
    std::string sReflection;
    std::string sFloorReflection;
    std::string sMotes; ///< Always a resource name.
};

struct EnvironmentChoice_t {
    EnvironmentImages_t images;
    vr::HmdColor_t backgroundColor{0, 0, 0, 1}; ///< Linear.
};

/// The images and the background colour that the texts choose, with the default sky and
/// reflections where they choose none; nothing when the default sky is not to be found.
/// Names that are no absolute paths are resources, which the function resolves.
std::optional<EnvironmentChoice_t>
ChooseEnvironment(const EnvironmentTexts_t& texts,
                  const std::function<std::string(const std::string&)>& resolveResource);

/// The file of each face of a set: a path with "%d" in it names six, numbered from 1, and any
/// other path only the first. The reflection set has the lighting tables in faces 1 and 2 and
/// the floor reflection in face 3.
std::array<std::string, 6>
ListSkyboxFaceFiles(const std::string& sPath, bool bReflection, const std::string& sFloorReflection,
                    const std::function<std::string(const std::string&)>& resolveResource);

/// Six faces of a cube, or a panorama in the first. The faces load one by one without waiting,
/// and the set goes on showing its old faces until every new one has finished.
class CSkyboxTextureSet {
public:
    /// True once every face has loaded or failed. The render thread.
    bool Load(gpu::IDevice& device, const std::array<std::string, 6>& files);
    void Release();

    Skybox_t Describe() const;
    bool IsLoaded() const { return m_faces[0].pCurrent.Get() != nullptr; }

private:
    struct Face_t {
        gpu::CRef<gpu::ITexture> pCurrent;
        gpu::CRef<gpu::ITexture> pPending;
    };
    std::array<Face_t, 6> m_faces;
};

/// One eye's reference picture of the developers' scene test, with the matrices it was made with.
struct SceneTestEye_t {
    std::array<float, 16> matProj{}; ///< In the order of the file.
    std::array<float, 16> matRendered{};
    std::array<float, 16> matTexDetails{};
    std::string sImagePath;
    gpu::CRef<gpu::ITexture> pTexture; ///< Null until it has loaded.
    bool bPending = true;
};
using SceneTestEyes_t = std::array<SceneTestEye_t, 2>;

/// The left and the right eye of a scene test file, whose pictures lie beside it as "<base>-L.png"
/// and "<base>-R.png"; nothing unless both eyes have all three matrices of 16 numbers.
std::optional<SceneTestEyes_t> ParseSceneTest(const Json::Value& document,
                                              const std::string& sPath);

/// The background, reflection and motes sets of the room, loaded as the environment settings
/// ask. The render thread, but for the reload that the main thread asks for.
class CSkyboxTextures {
public:
    /// Releases and reloads each set whose images have changed.
    void Apply(const EnvironmentImages_t& images);
    /// How the background is put around the room while it is shown.
    void SetDomeProjection(const DomeProjection_t& dome) { m_dome = dome; }
    /// The main thread: loads the reflection set again at the next reading of the settings.
    void RequestReflectionReload() { m_reflectionReload.Raise(); }

    /// The scene test that the environment variable "SCENE_TEST_PATH" names, if any. Once.
    void LoadSceneTestTexture();

    /// Once for each frame.
    void UpdateSkyboxTextures(gpu::IDevice& device);
    /// Once for each frame, after the sets.
    void LoadPendingTestTextures(gpu::IDevice& device);
    /// The background with its dome projection, unless a client's skybox goes before it.
    void BuildFrame(const SystemLayerSharedState_t& state, Skybox_t& skybox) const;
    Skybox_t DescribeReflections() const { return m_reflectionTextures.Describe(); }
    Skybox_t DescribeMotes() const { return m_motesTextures.Describe(); }
    void Release();

    /// Whether each set still has images to load: background, reflection, motes.
    std::array<bool, 3> GetSetsLoading() const {
        return {!m_background.sPending.empty(), !m_reflection.sPending.empty(),
                !m_motes.sPending.empty()};
    }

private:
    struct Requested_t {
        std::string sPending; ///< Still to load.
        std::string sApplied; ///< Asked for last.
    };

    void Request(const std::string& sPath, Requested_t& requested, CSkyboxTextureSet& set,
                 const char* pchLogFormat);
    void LoadSkyboxTextureSet(gpu::IDevice& device, Requested_t& requested, CSkyboxTextureSet& set,
                              bool bReflection);

    CSkyboxTextureSet m_backgroundTextures;
    CSkyboxTextureSet m_reflectionTextures;
    CSkyboxTextureSet m_motesTextures;
    Requested_t m_background;
    Requested_t m_reflection;
    Requested_t m_motes;
    std::string m_sFloorReflection;
    DomeProjection_t m_dome;
    CRequestFlag m_reflectionReload;
    std::optional<SceneTestEyes_t> m_sceneTestEyes;
};
