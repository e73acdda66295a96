/*
 * Reads the nodes that carry state for a subtree or the whole tree: tints, opacity, visibility,
 * options of the surroundings and links to mountables. Each reader only copies values into
 * members; nothing is applied here. CTintAnim also has a part that runs later, GetColorAt, which
 * blends between the colours that its reader collected.
 */
#include "scenemixer/scenegraph/nodes/statenodes.h"

#include "scenemixer/scenegraph/nodes/properties.h"

namespace sg {

void CRoot::Read(const Json::Value& json) {
    INode::Read(json);
    // The root's options sit in an object of their own beside the usual properties, so they are
    // read here after the base class has had its turn.
    const CProperties properties(JsonMember(json, "rootproperties"));
    properties.Defaulted("relatchDashboardTransform", m_bRelatchDashboardTransform);
    properties.Defaulted("allowDismissOnClick", m_bAllowDismissOnClick);
}

void CContext::ReadProperties(const CProperties& properties) {
    properties.Present("construct", m_bConstruct);
}

void CTint::ReadProperties(const CProperties& properties) {
    ReadColor(properties["color"], m_color);
}

void CTintAnim::ReadProperties(const CProperties& properties) {
    const Json::Value& colors = JsonAsArray(properties["color"]);
    // The first element decides the form of the whole list: texts hold one colour each, numbers
    // are components in a flat row.
    if (JsonElement(colors, 0).isString()) {
        // Each element gets its entry, white at first, before it is parsed, so it keeps its place
        // in the round.
        for (const Json::Value& color : colors)
            ReadColor(JsonAsString(color), m_colors.emplace_back(vr::HmdColor_t{1, 1, 1, 0}));
    } else if (JsonElement(colors, 0).isNumeric() && colors.size() % 3 == 0) {
        // Six numbers give two colours. A count such as 7 fails the test above and adds none,
        // which also keeps i + 2 in range.
        for (Json::ArrayIndex i = 0; i < colors.size(); i += 3)
            m_colors.push_back({JsonAsFloat(colors[i]), JsonAsFloat(colors[i + 1]),
                                JsonAsFloat(colors[i + 2]), 0});
    }
    properties.Present("animation-seconds", m_flAnimationSeconds);
}

vr::HmdColor_t CTintAnim::GetColorAt(double flSeconds) const {
    if (m_colors.empty())
        return {1, 1, 1, 1};
    // Written as a negation so that NaN ends here too, as do zero and negative times, before the
    // division below.
    if (!(m_flAnimationSeconds > 0))
        return m_colors.front();
    const size_t unCount = m_colors.size();
    // With three colours and 6 seconds a round, second 5 gives 5 / 6 * 3 = 2.5: halfway from the
    // third colour back to the first.
    const double flPlace = std::fmod(flSeconds / m_flAnimationSeconds, 1.0) * unCount;
    const auto unIndex = static_cast<size_t>(flPlace);
    const auto t = static_cast<float>(flPlace - unIndex);
    const vr::HmdColor_t& from = m_colors[unIndex % unCount];
    const vr::HmdColor_t& to = m_colors[(unIndex + 1) % unCount];
    return {std::lerp(from.r, to.r, t), std::lerp(from.g, to.g, t), std::lerp(from.b, to.b, t), 1};
}

void COpacity::ReadProperties(const CProperties& properties) {
    ReadAnimatedFloat(properties["opacity"], m_opacity);
}

void CConstructGlobals::ReadProperties(const CProperties& properties) {
    for (const auto& [svKey, pMultiplier] : {std::pair{"scene-color-mult", &m_sceneColorMult},
                                             {"floor-color-mult", &m_floorColorMult},
                                             {"scene-reflection-mult", &m_sceneReflectionMult},
                                             {"skydome-mult", &m_skydomeMult}}) {
        // A missing key leaves the multiplier at the k_zero of its declaration.
        if (properties.Has(svKey))
            ReadAnimatedFloat(properties[svKey], *pMultiplier);
    }
    if (properties.Has("roomview-mult"))
        ReadAnimatedVec3(properties["roomview-mult"], m_roomViewMult);
    properties.OptionalBool("inhibit-bounds-rendering", m_bInhibitBoundsRendering);
    properties.OptionalBool("pause-notifications", m_bPauseNotifications);
    properties.OptionalBool("roomview-enable-override", m_bRoomViewEnableOverride);
    properties.OptionalBool("systemlayer-msaa-enable-override", m_bSystemLayerMsaaEnableOverride);
    properties.OptionalDouble("construct-alpha-override", m_flConstructAlphaOverride);
    properties.Defaulted("allowed-action-sets", m_nAllowedActionSets);
}

void CTrackingStateVisibility::ReadProperties(const CProperties& properties) {
    // These names are references into the array, in the order of TrackingVisibility_t, so the
    // reads below write to m_visibility itself.
    auto& [bWithout, bWithRotation, bWithFull] = m_visibility;
    properties.Defaulted("visible-0dof", bWithout);
    properties.Defaulted("visible-3dof", bWithRotation);
    properties.Defaulted("visible-6dof", bWithFull);
}

void CMountedSceneGraph::ReadProperties(const CProperties& properties) {
    properties.Defaulted("mountable_id", m_sMountableId);
}

} // namespace sg
