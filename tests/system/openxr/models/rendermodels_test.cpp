/*
 * Checks the render models that the runtime offers for devices, from their ids through their glTF
 * assets to their moving nodes and spaces. The application class keeps the latest model and asset
 * handles, and its methods act on those, so a model must be created before its asset is requested
 * and an asset before it is read. The cache id in a model's properties links the two. The assets
 * are parsed with tinygltf and their geometry is read back vertex by vertex.
 */
#include "support/openxr/xrapplication.h"
#include "support/waitfor.h"
#include "vrcore/uuid.h"

#include <tiny_gltf.h>

#include <bit>

using namespace support;
using namespace testing;

namespace {

// The ids also serve as device indices here: k_ulRight is passed to DebugRequest to move that
// controller's trigger.
constexpr XrRenderModelIdEXT k_ulLeft = 1, k_ulRight = 2, k_ulTracker = 3;

class CModelApplication : public CXrApplication {
public:
    CModelApplication()
        : CXrApplication(
              {"XR_EXT_uuid", "XR_EXT_render_model", "XR_EXT_interaction_render_model"}) {
        // Session creation is retried, so an early refusal counts as a failure only when WaitFor
        // gives up.
        EXPECT_TRUE(WaitFor([&] { return CreateSession() == XR_SUCCESS; }));
        XR_CHECK(BeginSession());
    }

    // Returns the result unchecked for tests of bad ids. On success the new handle replaces the
    // stored one, and the earlier model is not destroyed.
    XrResult CreateModel(XrRenderModelIdEXT ulId) {
        const auto info = Typed<XrRenderModelCreateInfoEXT>({.renderModelId = ulId});
        return XR_FUNCTION(*this, xrCreateRenderModelEXT)(session, &info, &model);
    }

    XrRenderModelPropertiesEXT UseModel(XrRenderModelIdEXT ulId) {
        XR_CHECK(CreateModel(ulId));
        auto properties = Typed<XrRenderModelPropertiesEXT>();
        XR_CHECK(XR_FUNCTION(*this, xrGetRenderModelPropertiesEXT)(model, nullptr, &properties));
        return properties;
    }

    std::string GetUuid(XrRenderModelIdEXT ulId) {
        return UuidToString(std::bit_cast<Uuid_t>(UseModel(ulId).cacheId));
    }

    XrResult CreateAsset(const XrUuidEXT& uuid) {
        const auto info = Typed<XrRenderModelAssetCreateInfoEXT>({.cacheId = uuid});
        return XR_FUNCTION(*this, xrCreateRenderModelAssetEXT)(session, &info, &asset);
    }

    // unCount must be the animatable node count from the properties of the model whose asset is
    // stored. The names come in the order that the node states use too.
    std::vector<std::string> GetNodeNames(uint32_t unCount) {
        std::vector<XrRenderModelAssetNodePropertiesEXT> nodes(unCount);
        auto properties = Typed<XrRenderModelAssetPropertiesEXT>(
            {.nodePropertyCount = unCount, .nodeProperties = nodes.data()});
        XR_CHECK(
            XR_FUNCTION(*this, xrGetRenderModelAssetPropertiesEXT)(asset, nullptr, &properties));
        std::vector<std::string> names;
        for (const auto& node : nodes)
            names.push_back(node.uniqueName);
        return names;
    }

    /// Decodes the images too.
    tinygltf::Model ParseAsset() {
        // Runs the two-call pattern with an extra step: zero capacity yields the size, one byte
        // too few must be refused, and the full size succeeds. For 1000 bytes the capacities are
        // 0, 999 and 1000. The size must not be zero, or the subtraction would wrap round.
        const auto pfnGetData = XR_FUNCTION(*this, xrGetRenderModelAssetDataEXT);
        auto data = Typed<XrRenderModelAssetDataEXT>();
        XR_CHECK(pfnGetData(asset, nullptr, &data));
        std::vector<uint8_t> bytes(data.bufferCountOutput);
        data.buffer = bytes.data();
        data.bufferCapacityInput = bytes.size() - 1;
        EXPECT_EQ(pfnGetData(asset, nullptr, &data), XR_ERROR_SIZE_INSUFFICIENT);
        ++data.bufferCapacityInput;
        XR_CHECK(pfnGetData(asset, nullptr, &data));

        tinygltf::Model document;
        std::string sError, sWarning;
        EXPECT_TRUE(tinygltf::TinyGLTF().LoadBinaryFromMemory(&document, &sError, &sWarning,
                                                              bytes.data(), bytes.size()));
        // A warning fails the test as well as an error does.
        EXPECT_EQ(sError + sWarning, "");
        return document;
    }

    XrRenderModelEXT model = XR_NULL_HANDLE;
    XrRenderModelAssetEXT asset = XR_NULL_HANDLE;
};

class XrRenderModels : public RunningSystem {
protected:
    // GoogleTest runs the constructor before SetUp, so the setting is in place before the
    // fixture's set-up begins.
    XrRenderModels() { SetSetting("driver_null", "tracker", true); }
};

/// Reads the mesh as an application would.
void ExpectSoundMesh(const tinygltf::Model& document, const tinygltf::Primitive& primitive) {
    // Finds element unIndex and checks that it ends inside its buffer view before copying it. With
    // offset 12 and stride 12, element 2 starts at byte 36, and a 12-byte vector needs a view of
    // at least 48. A failed assertion leaves just this lambda, not the loop that calls it, so the
    // value then keeps its zeros.
    const auto Read = [&]<class Value>(const tinygltf::Accessor& accessor, size_t unIndex,
                                       Value& value) {
        const tinygltf::BufferView& view = document.bufferViews.at(accessor.bufferView);
        const size_t unOffset = accessor.byteOffset + unIndex * accessor.ByteStride(view);
        ASSERT_EQ(view.byteOffset % 4, 0u);
        ASSERT_LE(unOffset + sizeof(value), view.byteLength);
        // Copying the bytes avoids any demand on the alignment of the source. Offsets count from
        // the model's first buffer.
        std::memcpy(&value, &document.buffers.at(0).data.at(view.byteOffset + unOffset),
                    sizeof(value));
    };
    const tinygltf::Accessor& indices = document.accessors.at(primitive.indices);
    const tinygltf::Accessor& positions =
        document.accessors.at(primitive.attributes.at("POSITION"));
    ASSERT_GT(indices.count, 0u);
    for (size_t unIndex = 0; unIndex < indices.count; ++unIndex) {
        // Indices are read as 16-bit values, so an asset with another index type would be misread
        // here.
        uint16_t usVertex = 0;
        XrVector3f position{}, normal{};
        Read(indices, unIndex, usVertex);
        Read(positions, usVertex, position);
        Read(document.accessors.at(primitive.attributes.at("NORMAL")), usVertex, normal);
        ASSERT_THAT(position.z,
                    AllOf(Ge(positions.minValues.at(2)), Le(positions.maxValues.at(2))));
        // Allows one per cent of deviation from unit length.
        ASSERT_NEAR(std::hypot(normal.x, normal.y, normal.z), 1, 0.01);
    }
    const int nTexture =
        document.materials.at(primitive.material).pbrMetallicRoughness.baseColorTexture.index;
    // A width above zero shows that the base colour image was really decoded. tinygltf marks an
    // absent reference with -1, which makes the lookups here throw.
    EXPECT_GT(document.images.at(document.textures.at(nTexture).source).width, 0);
}

TEST_F(XrRenderModels, AnAssetIsABinaryGltfWithANodeForEachComponent) {
    CModelApplication app;
    for (const XrRenderModelIdEXT ulId : {k_ulRight, k_ulTracker}) {
        SCOPED_TRACE(ulId);
        const XrRenderModelPropertiesEXT properties = app.UseModel(ulId);
        XR_CHECK(app.CreateAsset(properties.cacheId));
        std::vector<std::string> expected = app.GetNodeNames(properties.animatableNodeCount);
        // A model with no animatable nodes is expected to consist of one static node with this
        // name.
        if (expected.empty())
            expected = {"lumetra_tracker"};

        const tinygltf::Model document = app.ParseAsset();
        std::vector<std::string> names;
        for (const int nNode : document.scenes.at(document.defaultScene).nodes) {
            const tinygltf::Node& node = document.nodes.at(nNode);
            names.push_back(node.name);
            ExpectSoundMesh(document, document.meshes.at(node.mesh).primitives.at(0));
        }
        // The vectors must agree in order as well as content, so a node's place in the scene
        // matches its place in the runtime's list.
        EXPECT_EQ(names, expected);
    }
}

// Runs in the process that StartChild launches under this name; the parent reads the UUID as one
// line.
CHILD_PROCESS(TellModelUuid) {
    TellParent(CModelApplication().GetUuid(k_ulRight));
    return 0;
}

TEST_F(XrRenderModels, AModelHasTheSameUuidInASecondProcess) {
    // The child is read and waited for before this process creates its own application. If it dies
    // without a line, the UUID is empty and its exit code decides.
    CChildProcess first = StartChild("TellModelUuid");
    const std::string sUuid = first.ReadLine().value_or("");
    ASSERT_EQ(first.Wait(), 0);
    CModelApplication app;
    EXPECT_EQ(app.GetUuid(k_ulRight), sUuid);
    EXPECT_NE(app.GetUuid(k_ulLeft), sUuid);
}

TEST_F(XrRenderModels, NodesFollowTheInputAndTheSpaceFollowsTheDevice) {
    CModelApplication app;
    const XrRenderModelPropertiesEXT properties = app.UseModel(k_ulRight);
    XR_CHECK(app.CreateAsset(properties.cacheId));
    const std::vector<std::string> names = app.GetNodeNames(properties.animatableNodeCount);
    // Asks for the state anew on each call. The states have no names, so the trigger's place in
    // the name list picks its entry; if the name is missing, the index equals the size and at()
    // throws.
    const auto GetTrigger = [&] {
        std::vector<XrRenderModelNodeStateEXT> nodes(names.size());
        const auto info = Typed<XrRenderModelStateGetInfoEXT>({.displayTime = app.Now()});
        auto state = Typed<XrRenderModelStateEXT>(
            {.nodeStateCount = uint32_t(nodes.size()), .nodeStates = nodes.data()});
        XR_CHECK(XR_FUNCTION(app, xrGetRenderModelStateEXT)(app.model, &info, &state));
        return nodes.at(std::ranges::find(names, "trigger") - names.begin());
    };
    EXPECT_TRUE(GetTrigger().isVisible);
    EXPECT_NEAR(GetTrigger().nodePose.orientation.w, 1, 1e-5);
    ASSERT_EQ(DebugRequest(k_ulRight, "input /input/trigger/value 1"), "ok");
    // At rest w is 1, meaning no rotation. Below 0.999 the trigger has turned by more than about
    // five degrees.
    EXPECT_TRUE(WaitFor([&] { return GetTrigger().nodePose.orientation.w < 0.999f; }));

    const auto info = Typed<XrRenderModelSpaceCreateInfoEXT>({.renderModel = app.model});
    XrSpace space;
    XR_CHECK(XR_FUNCTION(app, xrCreateRenderModelSpaceEXT)(app.session, &info, &space));
    // The model is destroyed before its space is located, to show that the space does not depend
    // on the model's handle.
    XR_CHECK(XR_FUNCTION(app, xrDestroyRenderModelEXT)(app.model));
    const XrSpace stage = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
    // The model's space can be located only while the session has focus, as the check after the
    // exit request confirms from the other side.
    ASSERT_TRUE(WaitFor([&] { return app.GetState() == XR_SESSION_STATE_FOCUSED; }));
    auto location = Typed<XrSpaceLocation>();
    XR_CHECK(xrLocateSpace(space, stage, app.Now(), &location));
    EXPECT_THAT(location.pose.position, IsNearVector(0.2, 1.4, -0.5));
    XR_CHECK(xrRequestExitSession(app.session));
    XR_CHECK(xrLocateSpace(space, stage, app.Now(), &location));
    EXPECT_EQ(location.locationFlags, 0u);
}

TEST_F(XrRenderModels, UnknownIdsAndUuidsAreRefused) {
    CModelApplication app;
    for (const XrRenderModelIdEXT ulId : {0, 40, 1000})
        EXPECT_EQ(app.CreateModel(ulId), XR_ERROR_RENDER_MODEL_ID_INVALID_EXT) << ulId;
    // A UUID of a one followed by zeros, which is not taken from any model's properties.
    EXPECT_EQ(app.CreateAsset({{1}}), XR_ERROR_RENDER_MODEL_ASSET_UNAVAILABLE_EXT);
}

TEST_F(XrRenderModels, TheBoundControllersAreListedAfterTheFirstSyncWithTheirHands) {
    CModelApplication app;
    // There is room for eight ids. More would make the call fail rather than cut the list short.
    const auto ListIds = [&] {
        std::vector<XrRenderModelIdEXT> ids(8);
        uint32_t unCount = ids.size();
        XR_CHECK(XR_FUNCTION(app, xrEnumerateInteractionRenderModelIdsEXT)(
            app.session, nullptr, ids.size(), &unCount, ids.data()));
        ids.resize(unCount);
        return ids;
    };
    EXPECT_THAT(ListIds(), IsEmpty());

    const XrActiveActionSet active =
        app.AttachSingleAction(XR_ACTION_TYPE_BOOLEAN_INPUT, "/user/hand/left/input/select/click",
                               "/interaction_profiles/khr/simple_controller")
            .active;
    const auto sync =
        Typed<XrActionsSyncInfo>({.countActiveActionSets = 1, .activeActionSets = &active});
    // GetState is called for its effect of moving the session on, and its result is dropped. Until
    // the session has focus, xrSyncActions returns a different success code, so the comparison is
    // with XR_SUCCESS itself.
    EXPECT_TRUE(WaitFor([&] {
        app.GetState();
        return xrSyncActions(app.session, &sync) == XR_SUCCESS && !ListIds().empty();
    }));
    // The action is bound for the left hand alone, yet both controllers are listed; the tracker is
    // not.
    EXPECT_THAT(ListIds(), ElementsAre(k_ulLeft, k_ulRight));

    const XrPath ulLeft = app.Path("/user/hand/left"), ulRight = app.Path("/user/hand/right");
    // Offers the left hand as the sole top-level path, so a model of any other device must get the
    // null path.
    const auto onlyLeft = Typed<XrInteractionRenderModelTopLevelUserPathGetInfoEXT>(
        {.topLevelUserPathCount = 1, .topLevelUserPaths = &ulLeft});
    const struct {
        XrRenderModelIdEXT ulId;
        XrPath ulSubaction, ulTopLevel;
    } cases[] = {{k_ulLeft, ulLeft, ulLeft},
                 {k_ulRight, ulRight, XR_NULL_PATH},
                 {k_ulTracker, XR_NULL_PATH, XR_NULL_PATH}};
    for (const auto& [ulId, ulSubaction, ulTopLevel] : cases) {
        XR_CHECK(app.CreateModel(ulId));
        // Reset for each model, because the tracker has no subaction path and the first call then
        // leaves the variable as it was.
        XrPath ulPath = XR_NULL_PATH;
        uint32_t unCount;
        XR_CHECK(XR_FUNCTION(app, xrEnumerateRenderModelSubactionPathsEXT)(app.model, nullptr, 1,
                                                                           &unCount, &ulPath));
        EXPECT_EQ(ulPath, ulSubaction) << ulId;
        // For the right hand ulPath still holds the right path here, so the runtime must actively
        // overwrite it with the null path.
        XR_CHECK(XR_FUNCTION(app, xrGetRenderModelPoseTopLevelUserPathEXT)(app.model, &onlyLeft,
                                                                           &ulPath));
        EXPECT_EQ(ulPath, ulTopLevel) << ulId;
    }
}

} // namespace
