#include "support/paths/pathsystem.h"
#include "vrcommon/images/png.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/rendermodels/rendermodelmanager.h"
#include "vrcommon/rendermodels/textureloading.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcommon/sharedstate/inputvalue.h"

#include <gmock/gmock.h>

using namespace support;
using namespace vr;
using testing::ElementsAre;

namespace {

constexpr const char* k_pchController = "lumetra_controller_right";
const std::string k_sCorners = "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nv 0.1 0.1 0\nvt 0 0.25\n";
const std::string k_sTriangle = k_sCorners + "f 1/1 2/1 3/1\n";

class RenderModels : public PathSystem {
protected:
    RenderModels() {
        m_settings.Init();
        m_resources.SetSystemResourcePath(RuntimePath("resources"));
        m_models.Init(m_settings, m_resources, m_pathManager, nullptr);
    }

    template <typename Request>
    EVRRenderModelError Poll(Request request) {
        EVRRenderModelError eError{};
        EXPECT_TRUE(WaitFor([&] { return (eError = request()) != VRRenderModelError_Loading; }));
        return eError;
    }

    EVRRenderModelError Load(const std::string& sName) {
        return Poll([&] { return m_models.LoadRenderModel_Async(sName.c_str(), &m_pMesh); });
    }

    std::string WriteModel(const std::string& sName, const std::string& sObj) {
        WriteFile(TempPath(sName + "/" + sName + ".obj"), sObj);
        return TempPath(sName);
    }

    CSettingsManager m_settings;
    CVRResourcesLatest m_resources;
    CRenderModelManager m_models;
    RenderModelMesh_t* m_pMesh = nullptr;
};

TEST_F(RenderModels, EveryModelOfTheRuntimeLoadsWithItsTextureAndComponents) {
    EXPECT_EQ(m_models.LoadRenderModel_Async("arrow", &m_pMesh), VRRenderModelError_Loading);
    ASSERT_GE(m_models.GetRenderModelListCount(), 6u);
    char model[128], component[128], path[1024];
    for (uint32_t i = 0; m_models.GetRenderModelListName(i, model, sizeof(model)); ++i) {
        ASSERT_EQ(Load(model), VRRenderModelError_None) << model;
        RenderModelTexture_t* pMap = nullptr;
        EXPECT_FALSE(
            Poll([&] { return m_models.LoadTextureMap_Async(m_pMesh->nDiffuseTextureId, &pMap); }));
        for (uint32_t j = 0; m_models.GetModelComponentName(model, j, component, 128); ++j) {
            if (m_models.GetModelComponentRenderModelName(model, component, path, sizeof(path))) {
                EXPECT_EQ(Load(path), VRRenderModelError_None) << path;
            }
        }
    }
    EXPECT_TRUE(m_models.ModelHasComponent(k_pchController, "openxr_pinch"));
}

TEST_F(RenderModels, AMeshStaysUntilItsLastReferenceIsFreed) {
    const std::string sModel = WriteModel("quad", k_sCorners + "f 1/1 2/1 4/1 3/1\n");
    ASSERT_FALSE(Load(sModel) || Load(sModel));
    EXPECT_THAT(std::vector(m_pMesh->pIndices, m_pMesh->pIndices + 3 * m_pMesh->unTriangleCount),
                ElementsAre(0, 1, 2, 0, 2, 3));
    m_models.FreeRenderModel(m_pMesh);
    EXPECT_EQ(m_pMesh->pVertices[3].vTextureCoordinate.v[1], 0.75f);
    m_models.FreeRenderModel(m_pMesh);
    m_models.FreeRenderModel(m_pMesh);
    EXPECT_EQ(m_models.LoadRenderModel_Async(sModel.c_str(), &m_pMesh), VRRenderModelError_Loading);
}

TEST_F(RenderModels, BadModelsGiveTheirErrors) {
    std::string sHuge;
    for (int n = 0; n < 65538; ++n)
        sHuge += "v 0 0 " + std::to_string(n) + (n % 3 == 2 ? "\nf -1/1 -2/1 -3/1\n" : "\n");
    WriteFile(TempPath("two.mtl"), "newmtl a\nmap_Kd a.png\nnewmtl b\nmap_Kd b.png\n");

    const std::pair<std::string, int> cases[] = {
        {"", 301},
        {k_sCorners + "f 1/1 2/1 99/1\n", 301},
        {k_sCorners + "f 1/1 2/1 -99/1\n", 301},
        {k_sCorners + "f 1/1 2/", 301},
        {"\x89\xff\x01 garbage", 302},
        {k_sTriangle + "o second\nf 2/1 3/1 4/1\n", 303},
        {"vt 0 0\n" + sHuge, 304},
        {"mtllib ../two.mtl\n" + k_sTriangle, 305},
        {k_sCorners + "f 1 2 3\n", 308},
        {k_sCorners + "f 1/1 2/1 3/9\n", 308},
    };
    for (int n = 0; const auto& [sObj, nError] : cases) {
        EXPECT_EQ(Load(WriteModel(std::to_string(n++), sObj)), nError) << sObj.substr(0, 100);
        EXPECT_EQ(m_pMesh, nullptr);
    }
    EXPECT_EQ(Load("missing"), VRRenderModelError_InvalidModel);
}

TEST_F(RenderModels, TessellationKeepsEdgesShortOrLeavesTheMeshAlone) {
    m_settings.SetFloat("tessellation", "fine", 0.02f);
    ASSERT_FALSE(Load(WriteModel("fine", k_sTriangle)));
    float flArea = 0;
    for (uint32_t i = 0; i < 3 * m_pMesh->unTriangleCount; i += 3) {
        const auto at = [&](int n) {
            return m_pMesh->pVertices[m_pMesh->pIndices[i + n]].vPosition;
        };
        for (int n = 0; n < 3; ++n)
            EXPECT_LE(Vector_Distance(at(n), at((n + 1) % 3)), 0.02f);
        flArea += Vector_Cross(at(1) - at(0), at(2) - at(0)).v[2] / 2;
    }
    EXPECT_NEAR(flArea, 0.005f, 1e-6f);

    m_settings.SetFloat("tessellation", "toofine", 0.0002f);
    ASSERT_FALSE(Load(WriteModel("toofine", k_sTriangle)));
    EXPECT_EQ(m_pMesh->unTriangleCount, 1u);
}

TEST_F(RenderModels, TheTriggerTurnsWithTheDevicesInputAndWithAControllerState) {
    const PropertyContainerHandle_t ulDevice = CreateDevice(1);
    const auto live = [&](float flValue) {
        InputValue_t value{.eType = InputValueType_Scalar};
        value.flScalar = flValue;
        m_paths.Set(ulDevice, "/input/trigger/value", value);
        ComponentState_t state{};
        EXPECT_TRUE(m_models.GetComponentStateForResolvedDevice(k_pchController, "trigger",
                                                                ulDevice, nullptr, &state));
        return state.xfComponentModelToDevice;
    };
    EXPECT_TRUE(Matrix34_IsNear(live(0), k_identityMatrix34, 1e-6f));
    EXPECT_NEAR(MatrixToEuler(live(0.5f)).v[0], -11 * M_PI / 180, 1e-5);

    VRControllerState_t controller{.ulButtonsTouched = ButtonMask(k_EButton_Axis1)};
    controller.axes[1].x = 0.5f;
    ComponentState_t state{};
    ASSERT_TRUE(m_models.GetComponentStateForControllerState(k_pchController, "trigger",
                                                             &controller, nullptr, &state));
    EXPECT_TRUE(Matrix34_IsNear(state.xfComponentModelToDevice, live(0.5f), 1e-6f));
    EXPECT_EQ(state.unFlags, ComponentState_Visible | ComponentState_Touched);
}

TEST_F(RenderModels, MipsOfAThinImageAreAveragedInLinearLight) {
    const uint8_t pixels[] = {255, 255, 255, 64, 0, 0, 0, 255};
    ASSERT_TRUE(WritePngFile(TempPath("a.png"), 2, 1, 4, pixels));
    const auto image = LoadTextureData(TempPath("a.png"), {.bPremultiplyAlpha = true}, false);
    EXPECT_THAT(image->mipLevels, ElementsAre(ElementsAre(128, 128, 128, 64, 0, 0, 0, 255),
                                              ElementsAre(91, 91, 91, 160)));

    const TextureID_t nId = m_models.FindOrAddTextureFile(TempPath("a.png").c_str(), nullptr);
    WriteFile(TempPath("a.png"), "");
    RenderModelTexture_t* pMap;
    EXPECT_EQ(Poll([&] { return m_models.LoadTextureMap_Async(nId, &pMap); }), 400);
    std::vector<uint8_t> bytes;
    std::string sMimeType;
    EXPECT_FALSE(m_models.LoadTextureImageData(nId, &bytes, &sMimeType));
}

TEST_F(RenderModels, ADeviceGetsTheDdsFileBesideAnImageUnlessThatIsDamaged) {
    // 8 x 8 in two levels of BC1: four blocks and one.
    std::vector<uint32_t> words(32 + 10);
    words[0] = 0x20534444, words[3] = words[4] = 8, words[7] = 2, words[21] = 0x31545844;
    const std::string sDds(reinterpret_cast<const char*>(words.data()), words.size() * 4);
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    ASSERT_TRUE(pDevice);

    const std::pair<std::string, gpu::EFormat> cases[] = {
        {sDds, gpu::EFormat::BC1_UNorm},
        {sDds.substr(0, sDds.size() - 1), gpu::EFormat::R8G8B8A8_UNorm_sRGB},
        {std::string(sDds).replace(28, 4, "\xff\xff\xff\xff"), gpu::EFormat::R8G8B8A8_UNorm_sRGB},
    };
    for (int n = 0; const auto& [sFile, eFormat] : cases) {
        const std::string sStem = TempPath(std::to_string(n++));
        const uint8_t pixel[4] = {};
        ASSERT_TRUE(WritePngFile(sStem + ".png", 1, 1, 4, pixel));
        WriteFile(sStem + ".dds", sFile);
        const TextureID_t nId = m_models.FindOrAddTextureFile((sStem + ".png").c_str(), nullptr);
        void* pTexture = nullptr;
        ASSERT_FALSE(
            Poll([&] { return m_models.LoadDeviceTexture_Async(nId, pDevice.Get(), &pTexture); }));
        EXPECT_EQ(static_cast<gpu::ITexture*>(pTexture)->GetDesc().eFormat, eFormat);
        m_models.FreeDeviceTexture(pTexture);
    }
}

} // namespace
