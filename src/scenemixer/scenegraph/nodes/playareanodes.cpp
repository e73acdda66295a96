/*
 * Fills the fields of the floor and play area nodes from their JSON properties. Most values go
 * straight into a parameter struct held by the node, so a key that is missing leaves what the
 * struct's declaration says. The order of the statements matters where one value serves as the
 * default of another, as in CPlayspaceOutline, and some flags record whether a number was given at
 * all. Properties of the wrong type are not reported.
 */
#include "scenemixer/scenegraph/nodes/playareanodes.h"

#include "scenemixer/scenegraph/nodes/properties.h"

namespace sg {

namespace {

/// From a text, which leaves it transparent black when it does not parse, or from three numbers.
void ReadFloorColor(const Json::Value& value, std::optional<vr::HmdColor_t>& color) {
    // The colour is set before parsing, and ParseHexColor leaves it alone when the length or the
    // "#" is wrong. So a bad text still counts as a colour, unlike an array of the wrong length,
    // which changes nothing.
    if (value.isString()) {
        ParseHexColor(color.emplace(vr::HmdColor_t{0, 0, 0, 0}), value.asString());
    } else if (value.isArray() && value.size() == 3) {
        // The numbers are taken as linear and the result is opaque. So [0.5, 0.5, 0.5] stays 0.5,
        // whereas "#808080" is converted from sRGB to about 0.22.
        color =
            vr::HmdColor_t{JsonAsFloat(value[0]), JsonAsFloat(value[1]), JsonAsFloat(value[2]), 1};
    }
}

/// A number sets it, and anything else leaves it unset at 0.
bool ReadFlaggedFloat(const CProperties& properties, std::string_view svKey, float& flValue) {
    // Cleared first because Typed writes only when the type fits. The result tells a given 0 from
    // no number.
    flValue = 0;
    return properties.Typed(svKey, flValue);
}

} // namespace

void CTileFloor::ReadProperties(const CProperties& properties) {
    properties.Typed("tile-size", m_params.flTileSize);
    properties.Typed("tile-gap", m_params.flTileGap);
    properties.Typed("inner-radius", m_params.flInnerRadius);
    properties.Typed("outer-radius", m_params.flOuterRadius);
    properties.Typed("fade-distance", m_params.flFadeDistance);
    properties.Typed("min-tile-scale-at-periphery", m_params.flMinTileScaleAtPeriphery);
    // A plain number lands here as well as in m_height below; an array is of the wrong type for
    // this field and reaches only m_height.
    properties.Typed("height", m_params.flHeight);
    properties.Present("offset", m_params.vOffset);
    ReadFloorColor(properties["color"], m_color);
    properties.Defaulted("center-randomization", m_params.flCenterRandomization);
    properties.Defaulted("luma-randomization-min-gain", m_params.flLumaMinGain);
    properties.Defaulted("luma-randomization-max-gain", m_params.flLumaMaxGain);
    properties.Defaulted("reflection-randomization-min-gain", m_params.flReflectionMinGain);
    properties.Defaulted("reflection-randomization-max-gain", m_params.flReflectionMaxGain);
    properties.Defaulted("normal-randomization-degrees", m_params.flNormalRandomizationDegrees);
    // Either scale is enough to turn the chevrons on. The operator evaluates its right side in any
    // case, so both scales are read; a short-circuiting || with the flag on the left would skip
    // the second.
    m_params.bChevron |= properties.Typed("chevron-luma-scale", m_params.flChevronLumaScale);
    m_params.bChevron |=
        properties.Typed("chevron-reflection-scale", m_params.flChevronReflectionScale);
    properties.Defaulted("auto-subdivide", m_params.bAutoSubdivide);
    properties.Defaulted("stable-fade", m_params.bStableFade);
    // A number makes a constant and an array of four an animation. Any other value, null included,
    // leaves the field as it is.
    if (properties.Has("pedestal-height"))
        ReadAnimatedFloat(properties["pedestal-height"], m_pedestalHeight);
    if (properties.Has("pedestal-radius"))
        ReadAnimatedFloat(properties["pedestal-radius"], m_pedestalRadius);
    // For example, 0.2 sets both from and to to 0.2, while [0, 1, 0, 0.5] sets driver 0 and curve
    // 1, running from 0 to 0.5.
    if (properties.Has("height"))
        ReadAnimatedFloat(properties["height"], m_height);
    properties.Defaulted("floor-aa-shader", m_bAntialiased);
}

void CPlayspaceOutline::ReadProperties(const CProperties& properties) {
    PlayAreaOutlineParams_t& params = m_params;
    properties.Pair("generic-geo", params.vGenericGeo, {{0.01f, 0.01f}});
    // The circle follows the strokes unless it has its own size, so this copy has to stand between
    // the two reads. With "generic-geo" [0.02, 0.03] and "circle-generic-geo" [0.05], the strokes
    // get 0.02 and 0.03, and the circle 0.05 and 0.03.
    params.vCircleGenericGeo = params.vGenericGeo;
    properties.Pair("circle-generic-geo", params.vCircleGenericGeo, params.vGenericGeo);
    properties.Present("outline-color-hsv", params.vOutlineColorHsv);
    properties.Defaulted("hue-amplitude", params.flHueAmplitude);
    properties.Defaulted("hue-speed", params.flHueSpeed);
    // Same pattern as above: copied after the common speed is read and before the circle's own. A
    // null for the circle gives 0, not the common speed.
    params.flCircleHueSpeed = params.flHueSpeed;
    properties.Defaulted("circle-hue-speed", params.flCircleHueSpeed);
    properties.Pair("outline-shadow-alpha", params.vOutlineShadowAlpha, {{1, 1}});
    // Has to be read before the circle's delta, whose flag depends on this one.
    params.bHasStrokeShadowRadiusDelta = ReadFlaggedFloat(properties, "stroke-shadow-radius-delta",
                                                          params.flStrokeShadowRadiusDelta);
    // The read stands to the left of || so that it takes place even when the strokes have a delta.
    // With only the strokes' delta given, the circle's flag is set too, and its delta is 0.
    params.bHasCircleShadowRadiusDelta = ReadFlaggedFloat(properties, "circle-shadow-radius-delta",
                                                          params.flCircleShadowRadiusDelta) ||
                                         params.bHasStrokeShadowRadiusDelta;
    properties.Defaulted("center-dot-radius", params.flCenterDotRadius);
    properties.Present("center-color-hsv", params.vCenterColorHsv);
}

void CPlayspaceDots::ReadProperties(const CProperties& properties) {
    PlayAreaDotsParams_t& params = m_params;
    // Null makes this 0 rather than the 0.1 that a missing key leaves; the sizes and radii below
    // are read in the same way.
    properties.Defaulted("tile-size", params.flTileSize);
    properties.Defaulted("center-randomization", params.flCenterRandomization);
    properties.Defaulted("dot-half-size", params.flDotHalfSize);
    properties.Defaulted("min-radius", params.flMinRadius);
    properties.Defaulted("max-radius", params.flMaxRadius);
    properties.Defaulted("min-radius-fade", params.flMinRadiusFade);
    properties.Defaulted("max-radius-fade", params.flMaxRadiusFade);
    properties.Present("color-hsv", params.vColorHsv);
    properties.Defaulted("clip-to-playspace", params.bClipToPlayspace);
    // True unless the document says otherwise, and null counts as false.
    properties.Defaulted("follow-head", params.bFollowHead);
}

void CPlayspaceFloorDetectionGeo::ReadProperties(const CProperties& properties) {
    // An array of one element keeps the far limit: [2] gives 2 to 1000.
    properties.Pair("draw-range", m_vDrawRange, {{0, 1000}});
}

void CPlayspaceDrawInteraction::ReadProperties(const CProperties& properties) {
    properties.Typed("target-id", m_sTargetId);
    // The defaults 0 and 1 fill gaps within an array only. Without an array the range keeps the
    // value from its declaration.
    properties.Pair("interaction-range", m_vInteractionRange, {{0, 1}});
    properties.Defaulted("interaction-range-head-relative", m_bInteractionRangeHeadRelative);
}

void CPlayspaceCenter::ReadProperties(const CProperties& properties) {
    // Both settings are on by default, so a node that should set only one of them has to turn the
    // other off with false.
    properties.Defaulted("set-center", m_bSetCenter);
    properties.Defaulted("set-forward", m_bSetForward);
    properties.Defaulted("one-shot", m_bOneShot);
}

void CPlayspaceCirclePerimeterInteraction::ReadProperties(const CProperties& properties) {
    properties.Typed("target-id", m_sTargetId);
    // For example, [2] gives radii from 2 to 5, and [null, 3] gives 0 to 3, because a null element
    // reads as 0 and not as 0.75.
    properties.Pair("radius-range", m_vRadiusRange, {{0.75f, 5}});
}

void CPlayspaceFloorHeightAdjust::ReadProperties(const CProperties& properties) {
    // The struct also holds the state of hovering and dragging, which is not read from the
    // document. The fields are therefore set one by one; assigning a fresh struct would reset that
    // state.
    PlayAreaFloorAdjustParams_t& params = m_params;
    properties.Typed("target-id", m_sTargetId);
    properties.Pair("interaction-range", m_vInteractionRange, {{0, 1}});
    properties.Defaulted("inactive-alpha-scale", params.flInactiveAlphaScale);
    properties.Defaulted("axis-radius", params.flAxisRadius);
    properties.Present("axis-color-hsv", params.vAxisColorHsv);
    properties.Defaulted("dot-radius", params.flDotRadius);
    properties.Defaulted("dot-inner-alpha", params.flDotInnerAlpha);
    properties.Defaulted("dot-outer-alpha", params.flDotOuterAlpha);
    properties.Present("dot-color-hsv", params.vDotColorHsv);
    properties.Defaulted("rings-radius", params.flRingsRadius);
    properties.Defaulted("rings-half-width", params.flRingsHalfWidth);
    properties.Defaulted("rings-hue-speed", params.flRingsHueSpeed);
    properties.Defaulted("rings-hue-amplitude", params.flRingsHueAmplitude);
    properties.Present("rings-color-hsv", params.vRingsColorHsv);
}

} // namespace sg
