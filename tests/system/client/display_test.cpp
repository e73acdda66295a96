/*
 * Checks what the client library derives for rendering from the headset's geometry and the user's
 * settings: projections, render target size, distortion, hidden area meshes and the graphics
 * adapter. The fixture sets a simple headset geometry before the system is set up, so expected
 * values can be worked out by hand. Tests then change settings, properties or the simulated
 * headset while connected, and query again.
 */
#include "gpu/device.h"
#include "support/waitfor.h"
#include "system/client/connectedapplication.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/strings.h"

#include <volk.h>

#include <cinttypes>

using namespace vr;
using namespace testing;

namespace {

class Display : public ConnectedApplication {
protected:
    /// Both eyes see 45 degrees to each side: the simulated headset's lens spans its eye's half of
    /// the panel, which is square here. The server keeps what it published in the tracking block,
    /// so the geometry comes from the headset, as a person's would.
    Display() {
        // Half of 1280 by 640 is a 640 by 640 square for each eye. The render size of 1200 by 1000
        // is the base of the sizes expected below.
        SetSetting("driver_null", "displayWidth", 1280);
        SetSetting("driver_null", "displayHeight", 640);
        SetSetting("driver_null", "renderWidth", 1200);
        SetSetting("driver_null", "renderHeight", 1000);
    }

    using Settings_t = std::map<const char*, float>;
    static void SetOwnSettings(const Settings_t& settings) {
        // Clears the whole section, so no key from an earlier case carries over into the next.
        VRSettings()->RemoveSection(OwnKey().c_str());
        for (const auto& [pchKey, flValue] : settings)
            VRSettings()->SetFloat(OwnKey().c_str(), pchKey, flValue);
    }

    static std::array<float, 4> GetDegrees(EVREye eEye) {
        std::array<float, 4> edges;
        // The edges come back as tangents in the order left, right, top, bottom; a tangent of 1
        // becomes 45 degrees.
        System().GetProjectionRaw(eEye, &edges[0], &edges[1], &edges[2], &edges[3]);
        for (float& flEdge : edges)
            flEdge = RadiansToDegrees(std::atan(flEdge));
        return edges;
    }
};

TEST_F(Display, ProjectionsFollowTheTangents) {
    const HmdMatrix44_t projection = System().GetProjectionMatrix(Eye_Right, 0.1f, 1000);
    // Edges at tangents -1 and 1 give 2 / (1 + 1) = 1. The depth term below is -1000 / (1000 -
    // 0.1), about -1.0001.
    EXPECT_FLOAT_EQ(projection.m[0][0], 1);
    EXPECT_NEAR(projection.m[2][2], -1.0001f, 1e-6);
    EXPECT_FLOAT_EQ(Internal().GetCachedEyeProjection(Eye_Right).m[1][1], 1);

    // Displays that are turned outwards by ten degrees, whose cameras are kept parallel.
    ASSERT_EQ(DebugRequest(k_unTrackedDeviceIndex_Hmd, "cant 10"), "ok");
    // Keeping the cameras parallel moves the turn into the edges: for the left eye, -45 - 10 = -55
    // and 45 - 10 = 35.
    EXPECT_THAT(GetDegrees(Eye_Left), Pointwise(FloatNear(0.01f), {-55, 35, -45, 45}));
    EXPECT_THAT(GetDegrees(Eye_Right), Pointwise(FloatNear(0.01f), {-35, 55, -45, 45}));
    // A transform that still held the turn would have cos 10, about 0.985, here.
    EXPECT_FLOAT_EQ(System().GetEyeToHeadTransform(Eye_Left).m[0][0], 1);
    // An eye out of range is answered as the left one.
    EXPECT_EQ(GetDegrees(EVREye(-7)), GetDegrees(Eye_Left));
    // The cant is still set, yet the unadjusted matrix keeps 1; edges of -55 and 35 degrees would
    // give 2 / (tan 55 + tan 35), about 0.94.
    EXPECT_FLOAT_EQ(Internal().GetUnadjustedProjectionMatrix(EVREye(1000), 1, 2).m[0][0], 1);
}

TEST_F(Display, TheUserNarrowsTheFieldOfView) {
    const struct {
        Settings_t settings;
        // In the order of GetDegrees. Scales are percentages of the angle, not of its tangent: 80
        // turns 45 into 36, and an inner 60 turns the right eye's left edge into 27. Without a
        // format the inner edge stays, and format 1 narrows only the vertical edges. Scales of 49
        // and 101, and format 3, leave the edges at 45.
        std::array<float, 4> rightEyeDegrees;
    } cases[] = {
        {{{"fovScale", 80}}, {-45, 36, -45, 36}},
        {{{"fovScale", 49}}, {-45, 45, -45, 45}},
        {{{"fovScale", 80}, {"fovScaleFormat", 1}}, {-45, 45, -36, 36}},
        {{{"fovScaleInner", 60}, {"fovScaleLower", 101}, {"fovScaleFormat", 2}},
         {-27, 45, -45, 45}},
        {{{"fovScale", 80}, {"fovScaleFormat", 3}}, {-45, 45, -45, 45}},
    };
    for (const auto& [settings, degrees] : cases) {
        SetOwnSettings(settings);
        EXPECT_THAT(GetDegrees(Eye_Right), Pointwise(FloatNear(0.01f), degrees))
            << PrintToString(settings);
    }
}

TEST_F(Display, TheRenderTargetSizeFollowsTheSettings) {
    const struct {
        float flSupersampling;
        int nLargest;
        Settings_t own;
        // Scales apply to the area, so each side grows by the square root: 6.25 gives 3000 by
        // 2500, which the limit of 2048 shrinks to 2048 by 1706.7, expected as 1704. A scale of
        // 100 stops at about 10, or 3.16 per side, and negative scales end at 512 by 512. A
        // resolutionScale of 400 percent doubles both sides. A vertical fovScale of 64 multiplies
        // only the height, by 0.8.
        std::pair<uint32_t, uint32_t> size;
    } cases[] = {
        {1, 0, {}, {1200, 1000}},
        {6.25f, 2048, {}, {2048, 1704}},
        {100, 0, {}, {3792, 3160}},
        {-1, 0, {}, {512, 512}},
        {1, 0, {{"resolutionScale", 400}}, {2400, 2000}},
        {1, 0, {{"resolutionScale", -50}}, {512, 512}},
        {1, 0, {{"fovScale", 64}, {"fovScaleFormat", 1}}, {1200, 800}},
    };
    VRSettings()->SetBool("lumetra", "supersampleManualOverride", true);
    for (const auto& [flSupersampling, nLargest, own, expected] : cases) {
        VRSettings()->SetFloat("lumetra", "supersampleScale", flSupersampling);
        // Zero sets no limit, as the case of 3792 by 3160 shows.
        VRSettings()->SetInt32("lumetra", "maxRecommendedResolution", nLargest);
        SetOwnSettings(own);
        std::pair<uint32_t, uint32_t> size;
        System().GetRecommendedRenderTargetSize(&size.first, &size.second);
        EXPECT_EQ(size, expected);
    }
}

TEST_F(Display, TenThousandDistortionPointsGoInThreeRequests) {
    std::vector<DistortionCoordinate_t> points, distorted(10'000);
    // A grid of 100 by 100 over 0 to 1, where the integer division picks the row: point 4096 is at
    // 96/99, 40/99.
    for (int i = 0; i < 10'000; ++i)
        points.push_back({i % 100 / 99.0f, i / 100 / 99.0f});
    ASSERT_TRUE(System().ComputeDistortionBatched(Eye_Left, DistortionChannel_Green, false,
                                                  points.size(), points.data(), distorted.data()));
    EXPECT_EQ(TakeRequestCount(VRMsg_ComputeDistortionBatched), 3);

    // Three requests fit batches of 4096, 4096 and 1808 points, so these indices lie at the ends
    // and on both sides of a seam, where a wrong offset would show.
    for (const int i : {0, 4095, 4096, 8192, 9999}) {
        DistortionCoordinates_t single;
        ASSERT_TRUE(System().ComputeDistortion(Eye_Left, points[i].u, points[i].v, &single));
        EXPECT_FLOAT_EQ(distorted[i].u, single.green.u) << i;
        EXPECT_FLOAT_EQ(distorted[i].v, single.green.v) << i;
    }
}

TEST_F(Display, ADerivedOutlineIsNarrowedOnce) {
    const CPropertyAccessor properties(&Get<IVRProperties>(IVRProperties_Version));
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unHeadset);
    const auto LeftMesh = [](EHiddenAreaMeshType eType) {
        // Each mesh type takes two consecutive properties, the left eye's first.
        return ETrackedDeviceProperty(Prop_DisplayHiddenArea_First + 2 * eType);
    };
    const HmdVector2_t a{{0.25f, 0.25f}}, b{{0.75f, 0.25f}}, c{{0.75f, 0.75f}}, d{{0.25f, 0.75f}};
    // Two triangles that share the diagonal from a to c, forming a centred square.
    const HmdVector2_t square[] = {a, b, c, a, c, d};
    properties.SetArray<HmdVector2_t>(ulHeadset, LeftMesh(HiddenAreaMesh_Inverse), square,
                                      k_unHiddenAreaPropertyTag);
    // With no stored line loop, the outline has to be derived from the inverse mesh.
    properties.Erase(ulHeadset, LeftMesh(HiddenAreaMesh_LineLoop));
    SetOwnSettings({{"fovScale", 80}, {"fovScaleFormat", 1}});

    EXPECT_EQ(System().GetHiddenAreaMesh(Eye_Left, HiddenAreaMesh_Inverse).unCount, 2u);
    const HiddenAreaMesh_t outline = System().GetHiddenAreaMesh(Eye_Left, HiddenAreaMesh_LineLoop);
    // A line loop counts vertices, whereas the inverse mesh above counts triangles.
    ASSERT_EQ(outline.unCount, 4u);
    for (const HmdVector2_t& vertex : std::span(outline.pVertices, outline.unCount)) {
        EXPECT_NEAR(std::abs(vertex.v[0] - 0.5f), 0.25f, 1e-4);
        // The vertical edges shrink from tan 45 = 1 to tan 36, about 0.727, so the offset grows
        // from 0.25 to about 0.344. Narrowing twice would give about 0.474.
        EXPECT_NEAR(std::abs(vertex.v[1] - 0.5f), 0.25f / std::tan(DegreesToRadians(36.0f)), 1e-4);
    }
    EXPECT_EQ(System().GetHiddenAreaMesh(EVREye(2), HiddenAreaMesh_Standard).pVertices, nullptr);
    EXPECT_EQ(System().GetHiddenAreaMesh(Eye_Left, HiddenAreaMesh_Count).pVertices, nullptr);
}

TEST_F(Display, AVulkanApplicationFindsTheHeadsetsAdapter) {
    const auto adapters = gpu::EnumerateAdapters();
    ASSERT_FALSE(adapters.empty());
    ASSERT_EQ(volkInitialize(), VK_SUCCESS);
    const VkApplicationInfo application{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                        .apiVersion = VK_API_VERSION_1_1};
    const VkInstanceCreateInfo info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                                    .pApplicationInfo = &application};
    VkInstance instance;
    ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);
    // Loads the instance's functions, which the property query and the destruction below call
    // through.
    volkLoadInstanceOnly(instance);
    const auto GetDevice = [](ETextureType eType, VkInstance forInstance) {
        // Starts at 1, so that a result of 0 must have been written by the call.
        uint64_t ulDevice = 1;
        System().GetOutputDevice(&ulDevice, eType, forInstance);
        return ulDevice;
    };

    // The server publishes the adapter that the headset's driver names, over any other write.
    const auto NameAdapter = [&](uint64_t ulLuid) {
        return DebugRequest(k_unHeadset, FormatString("adapter %" PRIx64, ulLuid)) == "ok" &&
               support::WaitFor([&] { return GetDevice(TextureType_OpenGL, nullptr) == ulLuid; });
    };

    ASSERT_TRUE(NameAdapter(adapters[0].ulLuid));
    // A physical device handle belongs to an instance, so without one there is none to return.
    EXPECT_EQ(GetDevice(TextureType_Vulkan, nullptr), 0u);
    const auto device = reinterpret_cast<VkPhysicalDevice>(GetDevice(TextureType_Vulkan, instance));
    ASSERT_TRUE(device);
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    EXPECT_EQ(properties.deviceName, adapters[0].sDescription);

    // Inverting every bit gives an identifier other than the first adapter's, for which no Vulkan
    // device is expected.
    ASSERT_TRUE(NameAdapter(~adapters[0].ulLuid));
    EXPECT_EQ(GetDevice(TextureType_Vulkan, instance), 0u);
    vkDestroyInstance(instance, nullptr);
}

} // namespace
