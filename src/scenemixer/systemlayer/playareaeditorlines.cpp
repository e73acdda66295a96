/*
 * Turns the state of the play-area editor into coloured line batches. CFloorPen holds the output
 * list and lifts two-dimensional floor points into standing space; the Draw functions begin a
 * batch for each colour and add shapes to it. AppendPlayAreaEditorLines runs them in a fixed
 * order, dots first and detection points last, then drops the batches that received no vertices.
 */
#include "scenemixer/systemlayer/playareaeditorlines.h"

#include "vrcommon/math/color.h"
#include "vrcommon/math/matrix34.h"

#include <cmath>
#include <numbers>

using namespace vr;

namespace {

/// Enough to make a circle of a few metres look round.
constexpr uint32_t k_unCircleSegments = 64;
/// A dot grid larger than this many dots on a side is drawn at its centre only.
constexpr float k_flMostDotsAcross = 200;
// Metres from the middle of a cross to the end of an arm, so a cross is 2 cm wide.
constexpr float k_flDetectionPointHalfSize = 0.01f;
constexpr float k_flAxisHeight = 2;

/// Draws on the floor of the play area, in standing space.
class CFloorPen {
public:
    // Keeps references to the transform and the list, which must both outlive the pen.
    CFloorPen(const HmdMatrix34_t& xfStandingFromPlayArea, float flFloorHeight,
              std::vector<CSimpleDraw::Batch_t>& batches)
        : m_xfStandingFromPlayArea(xfStandingFromPlayArea), m_flFloorHeight(flFloorHeight),
          m_batches(batches) {}

    // Must come before the first shape, since shapes add to the last batch in the list and an
    // empty list has none.
    void Begin(const HmdColor_t& color) { m_batches.push_back({color, {}}); }

    void Line(const HmdVector2_t& vFrom, const HmdVector2_t& vTo, float flHeight = 0) {
        AppendLineSegments(m_batches.back().vertices, ToStanding(vFrom, flHeight),
                           ToStanding(vTo, flHeight), true);
    }

    void Circle(const HmdVector2_t& vCenter, float flRadius, float flHeight = 0) {
        // Written as a negation so that a NaN radius is turned away along with zero and negative
        // ones.
        if (!(flRadius > 0))
            return;
        // Starts at angle 0; step 64 comes back to a full turn, which closes the circle. One chord
        // spans 5.625 degrees.
        HmdVector2_t vLast = vCenter + HmdVector2_t{{flRadius, 0}};
        for (uint32_t i = 1; i <= k_unCircleSegments; ++i) {
            const float flAngle = 2 * std::numbers::pi_v<float> * i / k_unCircleSegments;
            const HmdVector2_t vNext = vCenter + HmdVector2_t{{flRadius * std::cos(flAngle),
                                                               flRadius * std::sin(flAngle)}};
            Line(vLast, vNext, flHeight);
            vLast = vNext;
        }
    }

    void Cross(const HmdVector2_t& vCenter, float flHalfSize) {
        Line(vCenter - HmdVector2_t{{flHalfSize, 0}}, vCenter + HmdVector2_t{{flHalfSize, 0}});
        Line(vCenter - HmdVector2_t{{0, flHalfSize}}, vCenter + HmdVector2_t{{0, flHalfSize}});
    }

    void Upright(const HmdVector2_t& vFoot, float flHeight) {
        AppendLineSegments(m_batches.back().vertices, ToStanding(vFoot, 0),
                           ToStanding(vFoot, flHeight), true);
    }

private:
    // The second coordinate of a floor point becomes Z. Point (1, 2) at height 0.5 over a floor at
    // 0.1 is (1, 0.6, 2) before the transform.
    HmdVector3_t ToStanding(const HmdVector2_t& vPoint, float flHeight) const {
        return Matrix34_TransformPoint(m_xfStandingFromPlayArea,
                                       {{vPoint.v[0], m_flFloorHeight + flHeight, vPoint.v[1]}});
    }

    const HmdMatrix34_t& m_xfStandingFromPlayArea;
    float m_flFloorHeight;
    std::vector<CSimpleDraw::Batch_t>& m_batches;
};

HmdColor_t FromHsv(const HmdVector3_t& vHsv, float flAlpha = 1, float flHueShift = 0) {
    HmdColor_t color = HsvToRgb(vHsv.v[0] + flHueShift, vHsv.v[1], vHsv.v[2]);
    color.a = flAlpha;
    return color;
}

/// The hue swings by its amplitude, at its speed in turns per second.
float HueShift(float flAmplitude, float flSpeed, double flSeconds) {
    // Taking the remainder keeps the sine's argument within one turn, however long the program has
    // run. At speed 0.25 the shift reaches the full amplitude after 1 second, and again after 5.
    return flAmplitude *
           static_cast<float>(std::sin(2 * std::numbers::pi * std::fmod(flSeconds * flSpeed, 1.0)));
}

void DrawDots(CFloorPen& pen, const PlayAreaEditorParams::Dots_t& dots) {
    const PlayAreaDotsParams_t& params = dots.params;
    if (!dots.bEnabled || !(params.flTileSize > 0) || !(params.flMaxRadius > params.flMinRadius))
        return;
    // Whole tiles from the origin to each side: a radius of 2.5 with tiles of 0.5 gives 5, so 11
    // dots across.
    const float flSteps = std::floor(params.flMaxRadius / params.flTileSize);
    if (!(flSteps <= k_flMostDotsAcross / 2))
        return;
    pen.Begin(FromHsv(params.vColorHsv));
    // The grid stays on the floor while its centre moves with the head.
    const HmdVector2_t vOrigin{
        {std::round(dots.vCenter.v[0] / params.flTileSize) * params.flTileSize,
         std::round(dots.vCenter.v[1] / params.flTileSize) * params.flTileSize}};
    // The origin is the grid point nearest to the centre. With tiles of 0.5, a centre at 1.3 gives
    // 2.6, rounded to 3, so the origin is 1.5 and the dots beside it are at 1.0 and 2.0.
    for (float x = -flSteps; x <= flSteps; ++x) {
        for (float z = -flSteps; z <= flSteps; ++z) {
            const HmdVector2_t vDot = vOrigin + HmdVector2_t{{x, z}} * params.flTileSize;
            const float flDistance = Vector_Distance(vDot, dots.vCenter);
            // Measured from the true centre, not the rounded origin, so the lit ring follows the
            // head smoothly while the dots stay put.
            if (params.flMinRadius <= flDistance && flDistance <= params.flMaxRadius)
                pen.Cross(vDot, params.flDotHalfSize);
        }
    }
}

void DrawOutline(CFloorPen& pen, const PlayAreaEditorParams& editor, double flSeconds) {
    const PlayAreaEditState& edit = *editor.pEditState;
    const PlayAreaOutlineParams_t& params = editor.outline.params;
    const std::vector<HmdVector2_t> stroke = edit.GetStrokePoints();
    const std::optional<HmdVector2_t> vCenter = edit.GetCenter();
    // A stroke takes the place of the circle. A stroke of a single point begins a batch without
    // lines, which the caller erases.
    if (!stroke.empty()) {
        pen.Begin(FromHsv(params.vOutlineColorHsv, params.vOutlineShadowAlpha.v[0],
                          HueShift(params.flHueAmplitude, params.flHueSpeed, flSeconds)));
        // Joins neighbours only; the last point is not joined to the first.
        for (size_t i = 1; i < stroke.size(); ++i)
            pen.Line(stroke[i - 1], stroke[i], params.vGenericGeo.v[1]);
    } else if (vCenter) {
        // While the laser is on its edge, the circle is drawn at full brightness.
        const float flAlpha = editor.bHover ? 1 : params.vOutlineShadowAlpha.v[1];
        pen.Begin(FromHsv(params.vOutlineColorHsv, flAlpha,
                          HueShift(params.flHueAmplitude, params.flCircleHueSpeed, flSeconds)));
        pen.Circle(*vCenter, edit.flCircleRadius, params.vCircleGenericGeo.v[1]);
    }
    // The centre mark does not depend on which of the two shapes was drawn.
    if (vCenter && params.flCenterDotRadius > 0) {
        pen.Begin(FromHsv(params.vCenterColorHsv));
        pen.Circle(*vCenter, params.flCenterDotRadius);
    }
}

void DrawFloorAdjust(CFloorPen& pen, const PlayAreaFloorAdjustParams_t& params, double flSeconds) {
    const float flAlpha = params.bActive ? 1 : params.flInactiveAlphaScale;
    // For the axis the radius serves just as a switch; what is drawn is a plain vertical line.
    if (params.flAxisRadius > 0) {
        pen.Begin(FromHsv(params.vAxisColorHsv, flAlpha));
        pen.Upright(params.vHoverPoint, k_flAxisHeight);
    }
    if (params.flDotRadius > 0) {
        // The two factors multiply: an outer alpha of 0.5 and an inactive scale of 0.4 give 0.2.
        pen.Begin(FromHsv(params.vDotColorHsv, params.flDotOuterAlpha * flAlpha));
        pen.Circle(params.vHoverPoint, params.flDotRadius);
    }
    if (params.flRingsRadius > 0) {
        pen.Begin(FromHsv(params.vRingsColorHsv, flAlpha,
                          HueShift(params.flRingsHueAmplitude, params.flRingsHueSpeed, flSeconds)));
        // The band is drawn as its two edges: radius 0.3 and half width 0.05 give circles at 0.25
        // and 0.35. If the half width reaches the radius, Circle skips the inner one.
        pen.Circle(params.vHoverPoint, params.flRingsRadius - params.flRingsHalfWidth);
        pen.Circle(params.vHoverPoint, params.flRingsRadius + params.flRingsHalfWidth);
    }
}

} // namespace

void AppendPlayAreaEditorLines(const PlayAreaEditorParams& editor,
                               const HmdMatrix34_t& xfStandingFromPlayArea, double flSeconds,
                               std::vector<CSimpleDraw::Batch_t>& batches) {
    // The Draw functions dereference this pointer without a check of their own.
    if (!editor.pEditState)
        return;
    const PlayAreaEditState& edit = *editor.pEditState;
    CFloorPen pen(xfStandingFromPlayArea, edit.flFloorHeight, batches);
    DrawDots(pen, editor.dots);
    DrawOutline(pen, editor, flSeconds);
    if (edit.eFloorState != EFloorState::None)
        DrawFloorAdjust(pen, editor.floorAdjust, flSeconds);
    // The points' own heights are dropped: their crosses lie at the floor height being edited.
    if (editor.bFloorDetection && !edit.floorDetectionPoints.empty()) {
        pen.Begin(FromHsv(editor.floorAdjust.vDotColorHsv));
        for (const FloorDetectionPoint_t& point : edit.floorDetectionPoints)
            pen.Cross({{point.vPosition.v[0], point.vPosition.v[2]}}, k_flDetectionPointHalfSize);
    }
    // Goes over the whole list, so empty batches that the caller had put in are removed too.
    std::erase_if(batches,
                  [](const CSimpleDraw::Batch_t& batch) { return batch.vertices.empty(); });
}
