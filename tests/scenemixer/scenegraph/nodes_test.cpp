/*
 * Tests how scene graph nodes are made from JSON: which types exist, which children are kept, and
 * what each property becomes when it is present, missing or of the wrong type. Nodes look up
 * overlays and textures through the interface context, so the fixture installs two small fakes
 * there before any node is read and removes them afterwards. It also collects assert texts, which
 * lets tests check complaints as well as values. Most property checks sit in one table, whose
 * entries pair a JSON text with a typed look at the resulting node.
 */
#include "scenemixer/scenegraph/nodes/modelnodes.h"
#include "scenemixer/scenegraph/nodes/panelnodes.h"
#include "scenemixer/scenegraph/nodes/playareanodes.h"
#include "scenemixer/scenegraph/nodes/properties.h"
#include "scenemixer/scenegraph/nodes/quadnodes.h"
#include "scenemixer/scenegraph/nodes/statenodes.h"
#include "scenemixer/scenegraph/nodes/transformnodes.h"
#include "scenemixer/scenegraph/scenegraphrenderer.h"
#include "tandril/internal/rendermodelsinternal.h"
#include "tandril/internal/systemlayerinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/color.h"
#include "vrcore/asserthandler.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace vr;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Checks the parsing itself, so that a typing mistake in a test's JSON is reported as such and not
// taken for a node the factory refuses.
Json::Value Parse(std::string_view svJson) {
    Json::Value json;
    EXPECT_EQ(Json_ParseString(svJson, json), JsonResult_Ok) << svJson;
    return json;
}

/// Overlay 16 is "sixteen", and overlay 3 is "three".
class FakeSystemLayer final : public IVRSystemLayerInternal {
public:
    // An unknown key writes handle 0 and returns an error.
    EVROverlayError FindOverlay(const char* pchKey, VROverlayHandle_t* pulOverlay) override {
        const std::string_view svKey = pchKey;
        *pulOverlay = svKey == "sixteen" ? 16 : svKey == "three" ? 3 : 0;
        return *pulOverlay ? VROverlayError_None : VROverlayError_UnknownOverlay;
    }
    // The reverse lookup, through which a panel given only a handle still learns its key: "0x10"
    // is 16 and becomes "sixteen".
    std::string GetOverlayKey(VROverlayHandle_t ulOverlay) override {
        return ulOverlay == 16 ? "sixteen" : ulOverlay == 3 ? "three" : "";
    }
};

/// Knows the texture file "images/logo.png" as texture 4.
class FakeTextures final : public IVRRenderModelsInternal {
public:
    // Knows the path with a forward slash only, so a source written with a backslash is found only
    // if the node converts it before asking.
    TextureID_t FindOrAddTextureFile(const char* pchPath, const TextureOptions_t*) override {
        return std::string_view(pchPath) == "images/logo.png" ? 4 : k_nInvalidTextureId;
    }
    // This and the methods below only complete the interface: they report that nothing was found
    // and leave their output arguments alone.
    bool GetComponentStateForResolvedDevice(const char*, const char*, PropertyContainerHandle_t,
                                            const ControllerModeState_t*,
                                            ComponentState_t*) override {
        return false;
    }
    bool FindComponentForInputSource(const char*, PathHandle_t, char*, uint32_t) override {
        return false;
    }
    bool ComponentUsesInputSource(const char*, const char*, PathHandle_t) override { return false; }
    bool GetComponentStateForInput(const char*, const char*, const PathHandle_t*,
                                   const ComponentInput_t&, const ControllerModeState_t*,
                                   ComponentState_t*) override {
        return false;
    }
    bool LoadTextureImageData(TextureID_t, std::vector<uint8_t>*, std::string*) override {
        return false;
    }
    void ClearModelInfoCaches() override {}
    void ClearDeviceModelInfoCache() override {}
};

class SceneGraphNodes : public testing::Test {
protected:
    SceneGraphNodes() {
        // The context asks for each interface by its version string and gets null for any but
        // these two. The fakes are members, so they are already constructed when this body runs.
        InitInterfaceContext(
            [this](std::string_view svVersion) -> void* {
                if (svVersion == IVRRenderModelsInternal_Version)
                    return &m_textures;
                return svVersion == IVRSystemLayerInternal_Version ? &m_systemLayer : nullptr;
            },
            true);
    }
    // Runs before the members are destroyed, so the context never points at a fake that is gone.
    ~SceneGraphNodes() override { ClearInterfaceContext(); }

    /// The node of that class, read from the text; fails the test for another class.
    template <class Node>
    std::unique_ptr<Node> Read(std::string_view svJson) {
        std::unique_ptr<sg::INode> pNode = sg::CreateNodeFromJson(Parse(svJson));
        auto* pTyped = dynamic_cast<Node*>(pNode.get());
        EXPECT_NE(pTyped, nullptr) << svJson;
        if (!pTyped)
            return nullptr;
        // Ownership is given up only after the cast has succeeded. On a failed cast the first
        // pointer still owns the node and deletes it.
        pNode.release();
        return std::unique_ptr<Node>(pTyped);
    }

    // Declared before the handler that writes to it, so it is constructed earlier and destroyed
    // later than the registration.
    std::vector<std::string> m_asserts;
    CAssertHandlerRegistration m_assertHandler{[this](const char* pchText, const char*, uint32_t,
                                                      bool, void*,
                                                      bool*) { m_asserts.emplace_back(pchText); }};
    FakeSystemLayer m_systemLayer;
    FakeTextures m_textures;
};

TEST_F(SceneGraphNodes, TheFactoryKnowsTypesByTheirExactName) {
    // A missing type gives an empty node, unlike an empty string as the type, which gives none.
    // The temporary pointer lives until the end of the statement, so the cast looks at a living
    // node.
    EXPECT_NE(dynamic_cast<sg::CEmpty*>(sg::CreateNodeFromJson(Parse("{}")).get()), nullptr);
    for (const char* pchNotANode :
         {R"({"type": "Panel"})", R"({"type": ""})", R"({"type": 5})", R"([])", "5"})
        EXPECT_EQ(sg::CreateNodeFromJson(Parse(pchNotANode)), nullptr) << pchNotANode;
    // The returned nodes are not needed, as Read itself fails the test for a wrong class.
    Read<sg::CPlayspaceFloorHeightAdjust>(R"({"type": "playspace-floorheight-adjust"})");
    Read<sg::CLTCQuad>(R"({"type": "ltcquad"})");
    // Neither of these nodes has properties, and without them a missing id is not complained
    // about.
    EXPECT_THAT(m_asserts, IsEmpty());
}

TEST_F(SceneGraphNodes, ASceneGraphIdIsAnUnsignedWholeNumber) {
    constexpr char k_chMissing[] = "Missing sgid";
    constexpr char k_chZero[] = "m_SGID != vr::k_unInvalidSGID";
    // An id of 7.5 is not a whole number but still reads as 7, so only the first complaint comes;
    // -1 and "7" read as 0 and bring the second as well. Properties that are no object at all
    // leave 0 without a complaint.
    const struct {
        const char* pchProperties;
        uint32_t unExpected;
        std::vector<std::string> asserts;
    } cases[] = {
        {R"({"sgid": 7})", 7, {}},
        {R"({"sgid": 7.0})", 7, {}},
        {R"({"sgid": 7.5})", 7, {k_chMissing}},
        {R"({"sgid": -1})", 0, {k_chMissing, k_chZero}},
        {R"({"sgid": "7"})", 0, {k_chMissing, k_chZero}},
        {R"({})", 0, {k_chMissing, k_chZero}},
        {R"("text")", 0, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pchProperties);
        // The texts pile up over the fixture's life, so each case starts with none.
        m_asserts.clear();
        const auto pPanel = Read<sg::CPanel>(std::string(R"({"type": "panel", "properties": )") +
                                             test.pchProperties + "}");
        EXPECT_EQ(pPanel->m_SGID, test.unExpected);
        // Has to stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(m_asserts.size(), test.asserts.size());
        for (size_t i = 0; i < m_asserts.size(); ++i)
            EXPECT_THAT(m_asserts[i], testing::HasSubstr(test.asserts[i]));
    }
}

TEST_F(SceneGraphNodes, ChildrenThatAreNoNodesAreLeftOut) {
    const auto pEmpty = Read<sg::CEmpty>(R"({"properties": {"sgid": 7, "id": 5}, "children": [
        {"type": "panel", "properties": {"sgid": 8, "id": "p"}}, {"type": "nothing"}, 5,
        {"type": "line", "properties": {"sgid": 9, "id": "l"}}, {"type": "tint"}]})");
    EXPECT_EQ(pEmpty->m_SGID, 7u);
    EXPECT_EQ(pEmpty->m_sId, "");
    std::vector<std::string> ids;
    for (const auto& pChild : pEmpty->GetChildren())
        ids.push_back(pChild->m_sId);
    // The unknown type and the bare number are gone, and the rest keep their order. The tint has
    // no id and shows as an empty string, as does the parent, whose id is a number.
    EXPECT_THAT(ids, ElementsAre("p", "l", ""));

    // Detaching hands the node to the caller and closes the gap: of "p", "l" and the tint, two
    // remain.
    std::unique_ptr<sg::INode> pMiddle = pEmpty->GetChildren()[1]->DetachFromParent();
    ASSERT_NE(pMiddle, nullptr);
    EXPECT_EQ(pMiddle->m_sId, "l");
    ASSERT_EQ(pEmpty->GetChildren().size(), 2u);
    EXPECT_EQ(pEmpty->GetChildren()[0]->m_sId, "p");
    // The node has no parent any more, so a second detach returns null and asserts. That is the
    // only complaint of the test, since the tint without properties raised none.
    EXPECT_EQ(pMiddle->DetachFromParent(), nullptr);
    EXPECT_THAT(m_asserts, ElementsAre("parent != nullptr"));
    // Goes to the end and not back to its old place in the middle.
    pEmpty->AddChild(std::move(pMiddle));
    EXPECT_EQ(pEmpty->GetChildren().back()->m_sId, "l");
}

TEST_F(SceneGraphNodes, HexColorsAreReadAsFarAsTheirDigitsGo) {
    // The colour channels are converted to linear and alpha is not: 80 in hex is 128, so it gives
    // SrgbToLinear(128 / 255) as green but plain 128 / 255 as alpha. Digits that are not hex count
    // as 0 and still succeed, while a wrong length or a missing "#" is refused.
    const struct {
        const char* pchText;
        std::optional<HmdColor_t> expected;
    } cases[] = {
        {"#FF8000", HmdColor_t{1, SrgbToLinear(128 / 255.0f), 0, 1}},
        {"#FF800080", HmdColor_t{1, SrgbToLinear(128 / 255.0f), 0, 128 / 255.0f}},
        {"#GG0000", HmdColor_t{0, 0, 0, 1}},
        {"#FF80", std::nullopt},
        {"FF8000", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pchText);
        // Filled with a value that no case expects from parsing, so a refused text can be seen to
        // leave the colour untouched.
        HmdColor_t color{0.5f, 0.5f, 0.5f, 0.5f};
        EXPECT_EQ(sg::ParseHexColor(color, test.pchText), test.expected.has_value());
        const HmdColor_t expected = test.expected.value_or(HmdColor_t{0.5f, 0.5f, 0.5f, 0.5f});
        EXPECT_FLOAT_EQ(color.r, expected.r);
        EXPECT_FLOAT_EQ(color.g, expected.g);
        EXPECT_FLOAT_EQ(color.b, expected.b);
        EXPECT_FLOAT_EQ(color.a, expected.a);
    }
}

TEST_F(SceneGraphNodes, TexturesAreNamedByTheirFileUnlessTheyHaveAnId) {
    // The name is the file's without folder and extension, so "images/logo.png" becomes "logo". A
    // source that is not found, or is no string, leaves index -1 and no name.
    const struct {
        const char* pchProperties;
        int32_t nExpectedIndex;
        const char* pchExpectedId;
    } cases[] = {
        {R"({"sgid": 1, "source": "images\\logo.png"})", 4, "logo"},
        {R"({"sgid": 1, "source": "images/logo.png", "id": "mine"})", 4, "mine"},
        {R"({"sgid": 1, "source": "images/missing.png"})", -1, ""},
        {R"({"sgid": 1, "source": 5})", -1, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pchProperties);
        const auto pTexture = Read<sg::CTexture>(
            std::string(R"({"type": "texture", "properties": )") + test.pchProperties + "}");
        EXPECT_EQ(pTexture->m_nTextureIndex, test.nExpectedIndex);
        EXPECT_EQ(pTexture->m_sId, test.pchExpectedId);
    }

    // A model shows the texture in place of its own once the texture node has been visited.
    CSceneGraphRenderer renderer;
    // Both models come before the texture node, yet one build is enough for the first to show
    // texture 4. The second names a texture that no node provides and is left out of the list.
    renderer.SetSceneGraph(1, sg::CreateNodeFromJson(Parse(R"({"children": [
        {"type": "rendermodel", "properties": {"sgid": 2, "source": "box", "texture-id": "logo"}},
        {"type": "rendermodel", "properties": {"sgid": 3, "source": "box", "texture-id": "nil"}},
        {"type": "texture", "properties": {"sgid": 4, "source": "images/logo.png"}}]})")));
    SGFrameInputs_t frame;
    frame.eTracking = EHeadTrackingState::Running;
    frame.findOverlay = [](VROverlayHandle_t) { return std::optional(SGOverlay_t{}); };
    SGRenderLists_t lists;
    renderer.BuildRenderLists(frame, lists);
    ASSERT_EQ(lists.items.renderModels.size(), 1u);
    EXPECT_EQ(lists.items.renderModels[0].params.nTextureId, 4);
    EXPECT_EQ(renderer.FindTextureSource("logo"), 4);
}

/// Each case reads one node of the type and looks at what the reading left.
struct PropertyCase_t {
    const char* pchJson;
    // Takes the base class, so that checks for different node types fit into one array.
    std::function<void(sg::INode&)> check;
};

template <class Node>
PropertyCase_t Case(const char* pchJson, std::function<void(Node&)> check) {
    // Wraps a typed check in an untyped one. The check is copied into the wrapper, as the
    // parameter is gone once Case returns, and a node of another class fails the test before the
    // check can touch it.
    return {pchJson, [check](sg::INode& node) {
                auto* pNode = dynamic_cast<Node*>(&node);
                ASSERT_NE(pNode, nullptr);
                check(*pNode);
            }};
}

TEST_F(SceneGraphNodes, PropertiesAreReadTypedPresentOrDefaulted) {
    const float k_flHalfGrey = SrgbToLinear(128 / 255.0f);
    const PropertyCase_t cases[] = {
        // A present key takes what it is given, or 0 for the wrong type; a typed one keeps its
        // value then; a defaulted one takes its default, but null is 0 there.
        Case<sg::CTransform>(
            R"({"type": "transform", "properties": {"scale": [2, 2], "parent-origin": "seated",
                "ignore-parent-scale": 1, "frame-resize-scale-factor": null}})",
            [](sg::CTransform& node) {
                // Two numbers do not make a scale of three axes, so it reads as 0. The unknown
                // origin and the number given for a bool leave their members as they were, and the
                // null becomes 0.
                EXPECT_EQ(node.m_vScale.v[0], 0);
                EXPECT_FALSE(node.m_eParentOrigin);
                EXPECT_FALSE(node.m_bIgnoreParentScale);
                EXPECT_EQ(node.m_flFrameResizeScaleFactor, 0);
            }),
        Case<sg::CTransform>(
            R"({"type": "transform", "properties": {"parent-origin": "Raw",
                "translation": [0, 3, 0, 0, 0, 0, 1, 0], "curvature-pitch": 90}})",
            [](sg::CTransform& node) {
                EXPECT_EQ(node.m_eParentOrigin, TrackingUniverseRaw);
                // The list ends with two vectors, (0, 0, 0) and (0, 1, 0); an input of 0.5 lies
                // halfway, so y is 0.5.
                EXPECT_FLOAT_EQ(node.m_translation.Evaluate({0.5f, 0}).v[1], 0.5f);
                // Degrees become radians with the sign turned, unlike the start angle of the grab
                // transform below, which stays positive.
                EXPECT_NEAR(node.m_flCurvaturePitch, -1.5707964f, 1e-6f);
            }),
        Case<sg::CGrabTransform>(
            R"({"type": "grab-transform", "properties": {"start-angle": 90,
                "acceleration-factor-scale-term": 0.5, "remote-transform-tx": 1}})",
            [](sg::CGrabTransform& node) {
                EXPECT_NEAR(node.m_flStartAngle, 1.5707964f, 1e-6f);
                EXPECT_EQ(node.m_flAccelerationFactorScaleTerm, 0.5f);
                EXPECT_EQ(node.m_flRemoteTransformTx, 1.0);
                EXPECT_FLOAT_EQ(node.m_flStopQuatDifference, 0.0017453292f);
            }),
        Case<sg::CRemoteTransform>(
            R"({"type": "remote-transform", "properties":
                                       {"remote-transform-rx": "one"}})",
            [](sg::CRemoteTransform& node) { EXPECT_FALSE(node.m_flRemoteTransformRx); }),
        Case<sg::CResizeHandle>(R"({"type": "resize-handle", "properties":
                                    {"target-id": "a", "is-active": 1}})",
                                [](sg::CResizeHandle& node) {
                                    EXPECT_EQ(node.m_sTargetId, "a");
                                    // The number 1 is not accepted as a bool here.
                                    EXPECT_FALSE(node.m_bIsActive);
                                }),
        Case<sg::CConstraint>(
            R"({"type": "constraint", "properties":
                                  {"projection-constraint": "2"}})",
            [](sg::CConstraint& node) { EXPECT_EQ(node.m_nProjectionConstraint, 0); }),
        Case<sg::CElasticHeadTransform>(R"({"type": "elasticheadtransform", "properties":
                                            {"enabled": 0, "translation-parent": 1.0}})",
                                        [](sg::CElasticHeadTransform& node) {
                                            // The 0 is a number and not false, so the node stays
                                            // enabled.
                                            EXPECT_TRUE(node.m_bEnabled);
                                            // A whole number written as 1.0 passes for an integer.
                                            EXPECT_EQ(node.m_nTranslationParent, 1);
                                        }),
        Case<sg::CHeadFacingTransform>(
            R"({"type": "head-facing-transform", "properties": {"up": 5}})",
            [](sg::CHeadFacingTransform& node) { EXPECT_FALSE(node.m_bWorldUp); }),

        // Panels find their overlay by key first, and else by the handle written in any base.
        Case<sg::CPanel>(R"({"type": "panel", "properties": {"key": "three",
                             "overlay_handle": "0x10", "uv_max": [0.5], "curvature": "none"}})",
                         [](sg::CPanel& node) {
                             // The key wins: the handle alone would have given 16.
                             EXPECT_EQ(node.m_ulOverlay, 3u);
                             EXPECT_EQ(node.m_sKey, "three");
                             EXPECT_EQ(node.m_uv.uMax, 0.5f);
                             // The list has only one number, so v keeps its default of 1.
                             EXPECT_EQ(node.m_uv.vMax, 1);
                             EXPECT_FALSE(node.m_bInheritCurvature);
                             EXPECT_TRUE(node.m_bSortOrderMissing);
                         }),
        Case<sg::CPanel>(R"({"type": "panel", "properties": {"overlay_handle": "0x10",
                             "curvature": "inherit-from-parent-panel", "sort-order": 0,
                             "rendermodel_component_name": "tip", "embedded-uv-index": 2.5}})",
                         [](sg::CPanel& node) {
                             // The prefix makes the text hexadecimal.
                             EXPECT_EQ(node.m_ulOverlay, 16u);
                             EXPECT_EQ(node.m_sKey, "sixteen");
                             EXPECT_TRUE(node.m_bInheritCurvature);
                             EXPECT_EQ(node.m_flCurvature, 0);
                             // What counts is whether the key is there, so an order of 0 is not
                             // missing.
                             EXPECT_FALSE(node.m_bSortOrderMissing);
                             // The component's name is taken only together with a device index, as
                             // in the next case.
                             EXPECT_EQ(node.m_sRenderModelComponentName, "");
                             // Half numbers are no index, so it stays at -1.
                             EXPECT_EQ(node.m_nEmbeddedUvIndex, -1);
                         }),
        Case<sg::CPanel>(R"({"type": "panel", "properties": {"subview_parent_overlay_handle": "3",
                             "rendermodel_component_device_index": 1,
                             "rendermodel_component_name": "tip", "hide-laser-intersection": true,
                             "cursor_mountable_id": "cursor", "texture-id": "logo"}})",
                         [](sg::CPanel& node) {
                             // A subview's parent is kept apart from the panel's own overlay,
                             // which stays 0, but the key is the parent's.
                             EXPECT_EQ(node.m_ulOverlay, 0u);
                             EXPECT_EQ(node.m_ulSubviewParentOverlay, 3u);
                             EXPECT_EQ(node.m_sKey, "three");
                             EXPECT_EQ(node.m_unRenderModelComponentDevice, 1u);
                             EXPECT_EQ(node.m_sRenderModelComponentName, "tip");
                             EXPECT_TRUE(node.m_bHideLaserIntersection);
                             EXPECT_EQ(node.m_sCursorMountableId, "cursor");
                             EXPECT_EQ(node.m_sTextureId, "logo");
                         }),
        Case<sg::CLine>(R"({"type": "line", "properties": {"target-id": "a",
                            "thickness": "thin"}})",
                        [](sg::CLine& node) {
                            EXPECT_EQ(node.m_sTargetId, "");
                            // Text is no thickness, so the default stays.
                            EXPECT_EQ(node.m_flThickness, 0.01f);
                        }),
        Case<sg::CFrameNode>(R"({"type": "frame-node", "properties": {"frame-id": -3,
                                 "frame-resize-scale-max": 2, "suppress-panel-backsides": 1}})",
                             [](sg::CFrameNode& node) {
                                 // A negative number becomes 0 and does not wrap round to a huge
                                 // id.
                                 EXPECT_EQ(node.m_unFrameId, 0u);
                                 EXPECT_EQ(node.m_flFrameResizeScaleMax, 2);
                                 // For this key the number 1 does count as true, unlike
                                 // "is-active" above.
                                 EXPECT_TRUE(node.m_bSuppressPanelBacksides);
                             }),
        Case<sg::CAssociatedFrameNode>(
            R"({"type": "associated-frame-node", "properties": {"frame-id": 4}})",
            [](sg::CAssociatedFrameNode& node) { EXPECT_EQ(node.m_unFrameId, 4u); }),
        Case<sg::CTrackingStateVisibility>(
            R"({"type": "trackingstatevisibility", "properties": {"visible-0dof": true}})",
            [](sg::CTrackingStateVisibility& node) {
                EXPECT_THAT(node.m_visibility, ElementsAre(true, false, true));
            }),
        Case<sg::CRoot>(R"({"type": "root", "rootproperties": 5})",
                        [](sg::CRoot& node) {
                            // Root properties that are no object leave both defaults.
                            EXPECT_FALSE(node.m_bRelatchDashboardTransform);
                            EXPECT_TRUE(node.m_bAllowDismissOnClick);
                        }),

        // Appearance and the surroundings.
        Case<sg::CTint>(R"({"type": "tint", "properties": {"color": "#00000080"}})",
                        [](sg::CTint& node) { EXPECT_EQ(node.m_color.r, 0); }),
        Case<sg::CTintAnim>(R"({"type": "tint-anim", "properties": {"color": ["#FF0000", 7]}})",
                            [](sg::CTintAnim& node) {
                                ASSERT_EQ(node.m_colors.size(), 2u);
                                EXPECT_EQ(node.m_colors[0].g, 0);
                                // The 7 is no colour text but keeps its place in the list, as a
                                // colour with alpha 0, so the entries still match their positions.
                                EXPECT_EQ(node.m_colors[1].g, 1);
                                EXPECT_EQ(node.m_colors[1].a, 0);
                            }),
        Case<sg::COpacity>(R"({"type": "opacity", "properties": {"opacity": [1, 2, 0, 1]}})",
                           [](sg::COpacity& node) {
                               // The list runs from 0 to 1, and this time the second input drives
                               // it, so 0.25 gives 0.25.
                               EXPECT_FLOAT_EQ(node.m_opacity.Evaluate({0, 0.25f}), 0.25f);
                           }),
        Case<sg::CConstructGlobals>(
            R"({"type": "constructglobals", "properties": {"pause-notifications": "yes",
                "inhibit-bounds-rendering": false, "construct-alpha-override": 0.5,
                "roomview-mult": [1, 2, 3], "allowed-action-sets": 6.7}})",
            [](sg::CConstructGlobals& node) {
                EXPECT_FALSE(node.m_bPauseNotifications);
                EXPECT_EQ(node.m_bInhibitBoundsRendering, false);
                EXPECT_EQ(node.m_flConstructAlphaOverride, 0.5);
                // Three plain numbers are a constant, the same for whatever input.
                EXPECT_EQ(node.m_roomViewMult.Evaluate({}).v[2], 3);
                EXPECT_EQ(node.m_sceneColorMult.Evaluate({1, 1}), 0);
                // Cut off and not rounded, so 6.7 gives 6.
                EXPECT_EQ(node.m_nAllowedActionSets, 6);
            }),

        // Quads and models.
        Case<sg::CLTCQuad>(R"({"type": "ltcquad"})",
                           [](sg::CLTCQuad& node) {
                               // Without any properties the quad keeps its defaults. In the next
                               // case properties exist but have no width, and the width becomes 0.
                               EXPECT_EQ(node.m_quad.flWidth, 1);
                               EXPECT_EQ(node.m_unDiffuseResolution, 1024u);
                           }),
        Case<sg::CLTCQuad>(R"({"type": "ltcquad", "properties": {"color": [1, 0, 0],
                               "diffuse-resolution": -3, "height": 2}})",
                           [](sg::CLTCQuad& node) {
                               EXPECT_EQ(node.m_quad.flWidth, 0);
                               EXPECT_EQ(node.m_quad.flHeight, 2);
                               EXPECT_EQ(node.m_color.r, 1);
                               // Three numbers are enough for a colour, which is then opaque.
                               EXPECT_EQ(node.m_color.a, 1);
                               EXPECT_EQ(node.m_unDiffuseResolution, 0u);
                           }),
        Case<sg::CAudioSource>(R"({"type": "audiosource", "properties": {"target-id": "a",
                                   "name": "n", "channel": "c"}})",
                               [](sg::CAudioSource& node) {
                                   EXPECT_EQ(node.m_sTargetId, "");
                                   EXPECT_EQ(node.m_sName, "n");
                                   EXPECT_EQ(node.m_quad.flWidth, 1);
                               }),
        Case<sg::CRenderModel>(R"({"type": "rendermodel", "properties": {"color": "#FFFFFF80",
                                   "opacity": 0.5, "culling": 2}})",
                               [](sg::CRenderModel& node) {
                                   // The alpha of the colour and the opacity multiply: about 0.502
                                   // times 0.5 is 0.251.
                                   EXPECT_FLOAT_EQ(node.m_params.color.a, 128 / 255.0f * 0.5f);
                                   EXPECT_FALSE(node.m_params.bCullBackFaces);
                               }),

        // The floor and the play area read their keys also without properties.
        Case<sg::CTileFloor>(R"({"type": "tilefloor", "properties": {"height": 0.02,
                                 "tile-size": "big", "color": "#808080"}})",
                             [&](sg::CTileFloor& node) {
                                 EXPECT_EQ(node.m_params.flHeight, 0.02f);
                                 // A plain number fills both the fixed height and the one that can
                                 // be animated.
                                 EXPECT_EQ(node.m_height.Evaluate({}), 0.02f);
                                 EXPECT_EQ(node.m_params.flTileSize, 0.0508f);
                                 ASSERT_TRUE(node.m_color);
                                 EXPECT_FLOAT_EQ(node.m_color->g, k_flHalfGrey);
                                 EXPECT_FALSE(node.m_params.bChevron);
                             }),
        Case<sg::CTileFloor>(R"({"type": "tilefloor", "properties": {"height": [0, 4, 0, 0.3],
                                 "color": "grey", "chevron-reflection-scale": 2}})",
                             [](sg::CTileFloor& node) {
                                 // An animated height leaves the fixed one at its default; halfway
                                 // from 0 to 0.3 the animation gives 0.15.
                                 EXPECT_EQ(node.m_params.flHeight, 0.001f);
                                 EXPECT_FLOAT_EQ(node.m_height.Evaluate({0.5f, 0}), 0.15f);
                                 ASSERT_TRUE(node.m_color);
                                 // An unreadable colour is still set, but with alpha 0.
                                 EXPECT_EQ(node.m_color->a, 0);
                                 // Giving the reflection scale is enough to turn the chevrons on.
                                 EXPECT_TRUE(node.m_params.bChevron);
                             }),
        Case<sg::CPlayspaceOutline>(
            R"({"type": "playspace-outline", "properties": {"stroke-shadow-radius-delta": 0.01,
                "hue-speed": 2, "generic-geo": [0.02]}})",
            [](sg::CPlayspaceOutline& node) {
                const PlayAreaOutlineParams_t& params = node.m_params;
                EXPECT_TRUE(params.bHasStrokeShadowRadiusDelta);
                EXPECT_EQ(params.flStrokeShadowRadiusDelta, 0.01f);
                // This flag is set although the key is missing, with a delta of 0.
                EXPECT_TRUE(params.bHasCircleShadowRadiusDelta);
                EXPECT_EQ(params.flCircleShadowRadiusDelta, 0);
                EXPECT_EQ(params.flCircleHueSpeed, 2);
                EXPECT_EQ(params.vCircleGenericGeo.v[0], 0.02f);
                // The second number is missing from the list and keeps its default.
                EXPECT_EQ(params.vCircleGenericGeo.v[1], 0.01f);
            }),
        Case<sg::CPlayspaceCirclePerimeterInteraction>(
            R"({"type": "playspace-circle-perimeter-interaction"})",
            [](sg::CPlayspaceCirclePerimeterInteraction& node) {
                EXPECT_EQ(node.m_vRadiusRange.v[1], 0);
            }),
        Case<sg::CPlayspaceCirclePerimeterInteraction>(
            R"({"type": "playspace-circle-perimeter-interaction",
                "properties": {"radius-range": [1]}})",
            [](sg::CPlayspaceCirclePerimeterInteraction& node) {
                EXPECT_EQ(node.m_vRadiusRange.v[0], 1);
                // With properties, the end missing from the range becomes 5; the case before,
                // without any, leaves it at 0.
                EXPECT_EQ(node.m_vRadiusRange.v[1], 5);
            }),
        Case<sg::CPlayspaceFloorDetectionGeo>(
            R"({"type": "playspace-floordetection-geo", "properties": {"draw-range": [2]}})",
            [](sg::CPlayspaceFloorDetectionGeo& node) {
                EXPECT_EQ(node.m_vDrawRange.v[0], 2);
                EXPECT_EQ(node.m_vDrawRange.v[1], 1000);
            }),
        Case<sg::CPlayspaceDots>(R"({"type": "playspace-dots", "properties": 7})",
                                 [](sg::CPlayspaceDots& node) {
                                     EXPECT_EQ(node.m_params.flTileSize, 0.1f);
                                     EXPECT_TRUE(node.m_params.bFollowHead);
                                 }),
        Case<sg::CPlayspaceFloorHeightAdjust>(
            R"({"type": "playspace-floorheight-adjust", "properties": {"interaction-range": [],
                "dot-inner-alpha": null, "rings-color-hsv": [0.5, 1, 1]}})",
            [](sg::CPlayspaceFloorHeightAdjust& node) {
                // An empty list gives no numbers, so the default end of 1 stays.
                EXPECT_EQ(node.m_vInteractionRange.v[1], 1);
                // Null reads as 0, while the key that is absent altogether keeps its default of
                // 0.5.
                EXPECT_EQ(node.m_params.flDotInnerAlpha, 0);
                EXPECT_EQ(node.m_params.flInactiveAlphaScale, 0.5f);
                EXPECT_EQ(node.m_params.vRingsColorHsv.v[0], 0.5f);
            }),
    };
    for (const PropertyCase_t& test : cases) {
        SCOPED_TRACE(test.pchJson);
        const std::unique_ptr<sg::INode> pNode = sg::CreateNodeFromJson(Parse(test.pchJson));
        ASSERT_NE(pNode, nullptr);
        // A failed ASSERT inside a check leaves only that check, so the remaining cases still run,
        // and the trace above names the JSON that failed.
        test.check(*pNode);
    }
}

} // namespace
