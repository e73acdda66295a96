/*
 * Checks, for each pairing of headset and controllers in a table, that the files named by the
 * devices' properties exist and can be used. The fixture registers the driver resources, and
 * AddDevices plays the descriptions a headset would stream, from which the devices get their
 * properties. The test then reads those properties back and follows them to icons, input profiles
 * and render models. AddDevices must run before a property is read, and loaded meshes stay listed
 * in m_loaded until the test frees them.
 */
#include "devicetestkit.h"

#include "tethra/driver_tethra/devices/trlcontrollerfamily.h"
#include "tethra/driver_tethra/devices/trlhmddriver.h"
#include "tethra/driver_tethra/devices/trlhmdmodel.h"

#include "vrcommon/images/image.h"
#include "vrcommon/rendermodels/rendermodelmanager.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

namespace {

using devicetest::Description;

// The picture loop counts from k_unHeadset up to k_unRightHand, so these indices must stay
// consecutive with those two at the ends.
constexpr vr::TrackedDeviceIndex_t k_unHeadset = 0;
constexpr vr::TrackedDeviceIndex_t k_unLeft = 1;
constexpr vr::TrackedDeviceIndex_t k_unRight = 2;
constexpr vr::TrackedDeviceIndex_t k_unLeftHand = 3;
constexpr vr::TrackedDeviceIndex_t k_unRightHand = 4;

/// A headset as it streams in, with the controllers that come with it.
struct Family_t {
    // Sent as the headset's name, looked up by TRLGetHmdModel and used in the test's name.
    const char* pchHeadset;
    const char* pchLeft;
    const char* pchRight;
    // Sent with both controller descriptions. It also tells apart rows with the same headset, such
    // as the three for PICO 4.
    const char* pchControllerType;
};

const Family_t k_families[] = {
    {"Oculus Quest2", "Oculus Quest2 (Left Controller)", "Oculus Quest2 (Right Controller)",
     "oculus_touch"},
    {"Oculus Quest Pro", "Oculus Quest Pro (Left Controller)",
     "Oculus Quest Pro (Right Controller)", "oculus_touch"},
    {"Oculus Quest3", "Oculus Quest3 (Left Controller)", "Oculus Quest3 (Right Controller)",
     "oculus_touch"},
    // Older controllers with the newest headset get the newest models.
    {"unknown_eureka", "Oculus Quest2 (Left Controller)", "Oculus Quest2 (Right Controller)",
     "oculus_touch"},
    {"Oculus Quest3S", "Oculus Quest2 (Left Controller)", "Oculus Quest2 (Right Controller)",
     "oculus_touch"},
    {"PICO Neo 3", "PICO Neo 3 (Left Controller)", "PICO Neo 3 (Right Controller)",
     "pico_controller"},
    {"PICO 4", "PICO 4 (Left Controller)", "PICO 4 (Right Controller)", "pico_controller"},
    {"PICO 4 Pro", "PICO 4 (Left Controller)", "PICO 4 (Right Controller)", "pico_controller"},
    {"PICO 4 Enterprise", "PICO 4 (Left Controller)", "PICO 4 (Right Controller)",
     "pico_controller"},
    {"PICO 4 Ultra", "PICO 4 (Left Controller)", "PICO 4 (Right Controller)", "pico_controller"},
    {"TRL Vision Type12", "Vive Focus 3 (Left Controller)", "Vive Focus 3 (Right Controller)",
     "vive_focus3_controller"},
    {"PICO 4", "Veyra (Left)", "Veyra (Right)", "veyra_controller"},
    {"PICO 4", "Gamepad (Left)", "Gamepad (Right)", "veyra_gamepad"},
};

/// The runtime's resources, its installed drivers and the drivers it describes itself, rooted
/// as the server roots them.
class StreamedDeviceFiles : public devicetest::DeviceTest,
                            public testing::WithParamInterface<Family_t> {
protected:
    // The order matters: the model manager is handed the settings and resources, so it is
    // initialised after both are filled.
    StreamedDeviceFiles() {
        m_settings.Init();
        m_resources.SetSystemResourcePath(support::RuntimePath("resources"));
        const auto installed = [](const char* pchDriver) {
            return IsDirectory(support::RuntimePath("drivers/" + std::string(pchDriver)));
        };
        // A driver without a directory is passed over. The same check is handed to
        // RegisterDescribedDrivers, so both steps go by what is on disk.
        for (const char* pchDriver : {"tethra", "halden", "veyra_controller"}) {
            if (installed(pchDriver))
                m_resources.RegisterDriver(
                    pchDriver, support::RuntimePath("drivers/" + std::string(pchDriver)));
        }
        m_resources.RegisterDescribedDrivers(installed);
        m_models.Init(m_settings, m_resources, m_pathManager, nullptr);
        session.CreateHandDevices();
    }
    // Runs before the members are destroyed, so the settings and resources given to the model
    // manager still exist while it shuts down.
    ~StreamedDeviceFiles() override { m_models.Shutdown(); }

    // Follows the order of a real connection: a device is described first and activated
    // afterwards, the headset before its controllers and the hand trackers last. It returns void
    // because the ASSERT macros need that.
    void AddDevices(const Family_t& family) {
        headset = std::make_unique<TRLHMDDriver>(session);
        Receive(VTE_STATIC_PROPS_HMD, Description(family.pchHeadset, "HMD-1"));
        // 11111 us a frame is 90 Hz.
        ReceiveValue(VTE_REQ_FRAMETIME_US, uint32_t{11111});
        ASSERT_EQ(headset->Activate(k_unHeadset), vr::VRInitError_None);

        // Set before the controllers are described, because their name alone does not settle the
        // model: the Quest2 pair appears in the table with three different headsets.
        session.eHeadsetType = TRLGetHmdModel(family.pchHeadset);
        Receive(VTE_STATIC_PROPS_LEFT,
                Description(family.pchLeft, "L-1", family.pchControllerType));
        Receive(VTE_STATIC_PROPS_RIGHT,
                Description(family.pchRight, "R-1", family.pchControllerType));
        ASSERT_EQ(session.controllers[0]->Activate(k_unLeft), vr::VRInitError_None);
        ASSERT_EQ(session.controllers[1]->Activate(k_unRight), vr::VRInitError_None);

        // The hand trackers arrive through the same two events as the controllers, so only the
        // content of the description tells them apart.
        Receive(VTE_STATIC_PROPS_LEFT, Description("Tethra Hand Tracker (Left Hand)", "HL",
                                                   "trl_hand_interaction_augmented", 1));
        Receive(VTE_STATIC_PROPS_RIGHT, Description("Tethra Hand Tracker (Right Hand)", "HR",
                                                    "trl_hand_interaction_augmented", 1));
        ASSERT_EQ(session.handTrackers[0]->Activate(k_unLeftHand), vr::VRInitError_None);
        ASSERT_EQ(session.handTrackers[1]->Activate(k_unRightHand), vr::VRInitError_None);
    }

    // Properties that are not set are left out. Two properties may name the same file, so the
    // result can hold a path twice.
    std::vector<std::string> IconPaths(vr::TrackedDeviceIndex_t unDevice) {
        std::vector<std::string> paths;
        for (const vr::ETrackedDeviceProperty eProperty : k_eTRLControllerIconProperties)
            if (std::string sPath = StringProperty(unDevice, eProperty); !sPath.empty())
                paths.push_back(sPath);
        return paths;
    }

    std::string File(const std::string& sPath) {
        return m_resources.ResolveResourcePath(sPath, {});
    }

    /// Null when the model did not load.
    vr::RenderModelMesh_t* LoadModel(const std::string& sName) {
        vr::RenderModelMesh_t* pMesh = nullptr;
        vr::EVRRenderModelError eError = vr::VRRenderModelError_Loading;
        // The load runs in the background, so the call is repeated until it reports something
        // other than Loading. If the wait gives up, eError is still Loading and the check below
        // names the model.
        EXPECT_TRUE(support::WaitFor([&] {
            eError = m_models.LoadRenderModel_Async(sName.c_str(), &pMesh);
            return eError != vr::VRRenderModelError_Loading;
        }));
        EXPECT_EQ(eError, vr::VRRenderModelError_None) << sName;
        // Noted once per successful call, even for a mesh that is already listed, so that each
        // load is matched by one free.
        if (pMesh)
            m_loaded.push_back(pMesh);
        return pMesh;
    }

    /// Every input the device made has a part of its model that shows it.
    void ExpectInputsShown(vr::TrackedDeviceIndex_t unDevice, const std::string& sModel) {
        for (const std::string& sInput : session.input.Names(Container(unDevice))) {
            // Other names, such as outputs, need no visible part.
            if (!sInput.starts_with("/input/"))
                continue;
            // Drops the last part to get from a value to its source: /input/trigger/value becomes
            // /input/trigger. Several values of one source thus ask for the same component.
            const std::string sSource = sInput.substr(0, sInput.rfind('/'));
            char component[128] = {};
            EXPECT_TRUE(m_models.FindComponentForInputSource(
                sModel.c_str(), m_paths.ToHandle(sSource.c_str()), component, sizeof(component)))
                << sModel << " shows no " << sSource;
        }
    }

    CSettingsManager m_settings;
    CVRResourcesLatest m_resources;
    CRenderModelManager m_models;
    std::vector<vr::RenderModelMesh_t*> m_loaded;
    // Declared last and so destroyed first, while the managers above and the base fixture's
    // session still exist.
    std::unique_ptr<TRLHMDDriver> headset;
};

/// The frames of a GIF, or none when it does not decode.
int GifFrames(const std::string& sPath) {
    const std::vector<uint8_t> file = ReadFileBytes(sPath);
    int* pDelays = nullptr;
    int nWidth = 0, nHeight = 0, nFrames = 0, nChannels = 0;
    // The 4 asks for RGBA whatever the file holds. All frames come back in one block and the
    // delays in another, which makes two frees; both accept null after a failed decode.
    stbi_uc* pPixels =
        stbi_load_gif_from_memory(file.data(), static_cast<int>(file.size()), &pDelays, &nWidth,
                                  &nHeight, &nFrames, &nChannels, 4);
    stbi_image_free(pPixels);
    stbi_image_free(pDelays);
    return pPixels ? nFrames : 0;
}

std::pair<float, float> ExtentAlongX(const vr::RenderModelMesh_t& mesh) {
    // Starts inverted so that the first vertex replaces both ends. It takes lowest() because min()
    // is the smallest positive float. A mesh without vertices keeps the inverted extent.
    std::pair extent{std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
    for (uint32_t i = 0; i < mesh.unVertexCount; ++i) {
        extent.first = std::min(extent.first, mesh.pVertices[i].vPosition.v[0]);
        extent.second = std::max(extent.second, mesh.pVertices[i].vPosition.v[0]);
    }
    return extent;
}

} // namespace

TEST_P(StreamedDeviceFiles, EveryNamedFileExistsAndLoads) {
    const Family_t& family = GetParam();
    // A failed ASSERT leaves only AddDevices itself; this macro ends the test as well.
    ASSERT_NO_FATAL_FAILURE(AddDevices(family));

    // Each picture tells its device, hand and state apart from every other.
    std::map<std::vector<uint8_t>, std::string> iconOfPixels;
    for (vr::TrackedDeviceIndex_t unDevice = k_unHeadset; unDevice <= k_unRightHand; ++unDevice) {
        const std::vector<std::string> icons = IconPaths(unDevice);
        // Counts properties that are set, not different pictures.
        EXPECT_GE(icons.size(), unDevice == k_unHeadset ? 7u : 4u) << "device " << unDevice;
        for (const std::string& sIcon : icons) {
            std::string sError;
            const std::optional<Image_t> image = ReadImageFile(File(sIcon), &sError);
            ASSERT_TRUE(image) << sIcon << ": " << sError;
            EXPECT_EQ(image->unWidth, 64u) << sIcon;
            EXPECT_EQ(image->unHeight, 64u) << sIcon;
            // An animation needs more than one frame. It skips the comparison below, so it may
            // look like a still icon.
            if (sIcon.ends_with(".gif")) {
                EXPECT_GT(GifFrames(File(sIcon)), 1) << sIcon;
                continue;
            }
            // emplace keeps the first path seen for these pixels and returns its entry. The same
            // path again is fine, but a second path with equal pixels fails, also across devices,
            // since the map outlives the device loop.
            const auto [it, bNew] = iconOfPixels.emplace(image->pixels, sIcon);
            EXPECT_TRUE(bNew || it->second == sIcon) << sIcon << " looks like " << it->second;
        }

        const std::string sProfile = StringProperty(unDevice, vr::Prop_InputProfilePath_String);
        ASSERT_FALSE(sProfile.empty()) << "device " << unDevice;
        Json::Value profile;
        EXPECT_EQ(Json_ParseString(ReadTextFile(File(sProfile)), profile), JsonResult_Ok)
            << sProfile;
        // Valid JSON can also be an array or a bare number, so parsing alone is not enough.
        EXPECT_TRUE(profile.isObject()) << sProfile;
    }

    for (const vr::TrackedDeviceIndex_t unDevice : {k_unLeft, k_unRight, k_unLeftHand}) {
        const std::string sModel = StringProperty(unDevice, vr::Prop_RenderModelName_String);
        ASSERT_FALSE(sModel.empty()) << "device " << unDevice;
        ASSERT_TRUE(LoadModel(sModel));
        // The hand's model only has to load; the controllers' models must also show their inputs.
        if (unDevice != k_unLeftHand)
            ExpectInputsShown(unDevice, sModel);
    }

    // One hand is the other mirrored.
    const vr::RenderModelMesh_t* pLeft =
        LoadModel(StringProperty(k_unLeft, vr::Prop_RenderModelName_String));
    const vr::RenderModelMesh_t* pRight =
        LoadModel(StringProperty(k_unRight, vr::Prop_RenderModelName_String));
    ASSERT_TRUE(pLeft && pRight);
    EXPECT_NE(pLeft, pRight);
    const auto [flLeftMin, flLeftMax] = ExtentAlongX(*pLeft);
    const auto [flRightMin, flRightMax] = ExtentAlongX(*pRight);
    // Mirroring swaps and negates the ends: a right model from -0.02 to 0.05 needs a left one from
    // -0.05 to 0.02.
    EXPECT_NEAR(flLeftMin, -flRightMax, 1e-4f);
    EXPECT_NEAR(flLeftMax, -flRightMin, 1e-4f);
    // Rules out flat or empty meshes, which could pass the two mirror checks.
    EXPECT_GT(flRightMax - flRightMin, 0.03f);
    for (vr::RenderModelMesh_t* pMesh : m_loaded)
        m_models.FreeRenderModel(pMesh);
}

INSTANTIATE_TEST_SUITE_P(Families, StreamedDeviceFiles, testing::ValuesIn(k_families),
                         [](const testing::TestParamInfo<Family_t>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so the last PICO 4 row becomes PICO_4_veyra_gamepad.
                             std::string sName = std::string(info.param.pchHeadset) + "_" +
                                                 info.param.pchControllerType;
                             std::ranges::replace_if(
                                 sName, [](char c) { return !std::isalnum(c); }, '_');
                             return sName;
                         });
