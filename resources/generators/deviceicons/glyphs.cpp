// The pictures of the devices, in a 64 x 64 square: a filled outline in the body colour, then
// lenses, buttons and sensors in the detail colour. Controllers and hands are drawn for the right
// hand.

#include "devicesets.h"

#include <QPainterPath>
#include <QTransform>

namespace {

// Measured in units of the 64 x 64 square. DrawBody centres a line of this width on the shape's
// edge, so the shape grows by 1.2 on each side; DrawBand adds the full width on each side.
constexpr double k_flOutlineWidth = 2.4;

// Takes the centre and the two radii, whereas Rounded takes the top left corner and the size.
QPainterPath Ellipse(double x, double y, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(QPointF(x, y), rx, ry);
    return path;
}

QPainterPath Rounded(double x, double y, double w, double h, double r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

/// A rounded bar from its top centre, turned by flDegrees about that point.
QPainterPath Bar(double x, double y, double w, double h, double flDegrees) {
    // The bar is built hanging down from the origin, then turned, then moved, so that it turns
    // about its top centre. With y pointing down, a positive angle swings the lower end to the
    // left, and 180 makes the bar point straight up.
    return QTransform().translate(x, y).rotate(flDegrees).map(Rounded(-w / 2, 0, w, h, w / 2));
}

/// A band drawn as a thick line: the outline colour under the body colour.
void DrawBand(QPainter& painter, const QPainterPath& centreLine, double flWidth, const QColor& body,
              const QColor& outline) {
    // Without this, the brush left by an earlier call would fill the area that a curved centre
    // line encloses.
    painter.setBrush(Qt::NoBrush);
    // The wide line goes first and the narrow one covers its middle. A band 4 wide gets a line of
    // 8.8 below it, which leaves 2.4 of outline on both sides and around the round ends.
    painter.setPen(QPen(outline, flWidth + 2 * k_flOutlineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(centreLine);
    painter.setPen(QPen(body, flWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(centreLine);
}

void DrawBody(QPainter& painter, const QPainterPath& body, const QColor& fill,
              const QColor& outline) {
    painter.setPen(QPen(outline, k_flOutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    // Merges overlapping parts into one contour; otherwise the pen would also draw the edges that
    // lie inside the shape.
    painter.drawPath(body.simplified());
}

// Leaves the painter without a pen and with this colour as its brush, so a caller that draws lines
// next has to set its pen again.
void Dots(QPainter& painter, const QColor& colour, std::initializer_list<QPointF> centres,
          double flRadius) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const QPointF& centre : centres)
        painter.drawEllipse(centre, flRadius, flRadius);
}

void DrawHeadset(QPainter& painter, EGlyphStyle eStyle, const QColor& body, const QColor& outline,
                 const QColor& detail) {
    using enum EGlyphStyle;
    // Straps first, so that the visor covers where they start.
    if (eStyle == HaloVisor || eStyle == SlantVisor || eStyle == LensVisor) {
        QPainterPath halo;
        // The curve starts and ends at y = 26, below the visor's top edge at 19, so the visor
        // hides both ends. Its highest point is (26 + 3 * 6 + 3 * 6 + 26) / 8 = 11.
        halo.moveTo(12, 26);
        halo.cubicTo(12, 6, 52, 6, 52, 26);
        DrawBand(painter, halo, 4.5, body, outline);
    } else {
        QPainterPath straps;
        straps.moveTo(9, 29);
        straps.lineTo(4, 16);
        straps.moveTo(55, 29);
        straps.lineTo(60, 16);
        DrawBand(painter, straps, 3.5, body, outline);
    }

    // Small for the two box shapes, medium for the slanted one and 9 for every other style.
    const double flRadius = eStyle == BoxVisor || eStyle == DottedVisor ? 3.5
                            : eStyle == SlantVisor                      ? 7
                                                                        : 9;
    QPainterPath visor = Rounded(7, 19, 50, 27, flRadius);
    // Cuts the upper right corner away: the moved rectangle covers x from 46 and y down to 24,
    // while the visor spans x 7 to 57 and y 19 to 46.
    if (eStyle == SlantVisor)
        visor = visor.subtracted(Rounded(44, 8, 20, 14, 2).translated(2, 2));
    if (eStyle == EarVisor)
        visor = visor.united(Ellipse(9, 45, 5, 5)).united(Ellipse(55, 45, 5, 5));
    // The gap for the nose: the circle's centre lies 2 below the visor's bottom edge at 46, so the
    // cut reaches up to y = 41.
    visor = visor.subtracted(Ellipse(32, 48, 7, 7));
    DrawBody(painter, visor, body, outline);

    // DrawBody leaves the outline pen set, which would put a border around the rectangles drawn
    // below.
    painter.setPen(Qt::NoPen);
    painter.setBrush(detail);
    switch (eStyle) {
    case BoxVisor:
        painter.drawRoundedRect(QRectF(16, 28, 32, 4), 2, 2);
        break;
    case DottedVisor:
        Dots(painter, detail, {{16, 27}, {24, 25}, {32, 24}, {40, 25}, {48, 27}}, 1.8);
        break;
    case RoundVisor:
    case EarVisor:
        Dots(painter, detail, {{20, 29}, {44, 29}}, 2.2);
        break;
    case HaloVisor:
        Dots(painter, detail, {{32, 24}, {16, 30}, {48, 30}}, 2.4);
        break;
    case CornerCameraVisor:
        Dots(painter, detail, {{14, 25}, {50, 25}, {14, 38}, {50, 38}}, 2.4);
        break;
    case SlantVisor:
        painter.drawRoundedRect(QRectF(14, 26, 26, 4), 2, 2);
        Dots(painter, detail, {{16, 36}, {46, 36}}, 2.2);
        break;
    case LensVisor:
        Dots(painter, detail, {{20, 30}, {44, 30}}, 4.2);
        // Has to follow the larger dots, as it paints the dark centres on top of them.
        Dots(painter, outline, {{20, 30}, {44, 30}}, 1.8);
        Dots(painter, detail, {{32, 25}}, 1.6);
        break;
    default:
        break;
    }
}

void DrawController(QPainter& painter, EGlyphStyle eStyle, const QColor& body,
                    const QColor& outline, const QColor& detail) {
    using enum EGlyphStyle;
    // Rings are drawn before the body so that the head covers the part of the band that runs
    // behind it. Styles without such a ring fall through to the default.
    switch (eStyle) {
    case OuterRing:
        DrawBand(painter, Ellipse(40, 20, 15, 13), 4, body, outline);
        break;
    case TopRing:
        DrawBand(painter, Ellipse(29, 13, 18, 9), 4, body, outline);
        break;
    case InnerRing:
        DrawBand(painter, Ellipse(19, 19, 13, 15), 4, body, outline);
        break;
    default:
        break;
    }

    const bool bPad = eStyle == PadHalf;
    // The handle starts at y = 28, inside the head, so that the two unite into one outline. The
    // turn of 16 degrees moves the lower end of a 30 long handle about 8.3 to the left.
    const QPainterPath handle = Bar(bPad ? 31 : 29, 28, bPad ? 15 : 13, bPad ? 28 : 30, 16);
    const QPainterPath head = bPad                 ? Rounded(14, 12, 34, 22, 9)
                              : eStyle == FaceRing ? Ellipse(29, 24, 14, 12)
                                                   : Ellipse(29, 24, 13, 10);
    DrawBody(painter, handle.united(head), body, outline);

    if (bPad) {
        // The stick beside a diamond of face buttons, and the bumper along the top.
        Dots(painter, detail, {{22, 20}}, 4.2);
        Dots(painter, detail, {{37, 17.5}, {32.5, 22}, {41.5, 22}, {37, 26.5}}, 2.4);
        painter.setBrush(detail);
        painter.drawRoundedRect(QRectF(18, 9, 26, 3.5), 1.7, 1.7);
        // The pad has its own controls, so the ring and buttons below must not be added to it.
        return;
    }
    if (eStyle == FaceRing) {
        // An empty brush keeps the face of the controller visible inside the ring. Dots resets
        // both pen and brush afterwards.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(detail, 1.8));
        painter.drawEllipse(QPointF(29, 24), 9.5, 8);
    }
    Dots(painter, detail, {{24, 21}}, 3.8);
    Dots(painter, detail, {{33, 22}, {30, 28.5}}, 2.4);
}

void DrawHand(QPainter& painter, const QColor& body, const QColor& outline) {
    QPainterPath hand = Rounded(17, 27, 25, 24, 8);
    constexpr struct {
        double x, flLength, flTilt;
    } k_fingers[] = {{19.5, 16, -8}, {26, 19, -3}, {32.5, 18, 2}, {38.5, 14, 8}};
    // Fingers start at y = 31, inside the palm whose top is at 27, and point up because of the
    // 180. The first, with length 16 and tilt -8, ends near (18.8, 15.2), leaning left; positive
    // tilts lean right, which spreads the fingers.
    for (const auto& finger : k_fingers)
        hand = hand.united(Bar(finger.x + 1.5, 31, 6, finger.flLength, 180 + finger.flTilt));
    // The thumb points up and to the right, from (40, 42) to about (52.3, 33.4).
    hand = hand.united(Bar(40, 42, 6.5, 15, -125));
    DrawBody(painter, hand, body, outline);
}

// Any style other than StandCamera gets the clipped camera. The parts of both shapes overlap by a
// unit or more, so that they unite without a gap: the stalk starts at y = 34 while the round head
// ends at 36.
void DrawCamera(QPainter& painter, EGlyphStyle eStyle, const QColor& body, const QColor& outline,
                const QColor& detail) {
    if (eStyle == EGlyphStyle::StandCamera) {
        const QPainterPath camera = Ellipse(30, 22, 14, 14)
                                        .united(Rounded(27.5, 34, 5, 16, 2.5))
                                        .united(Ellipse(30, 52, 14, 4.5));
        DrawBody(painter, camera, body, outline);
        Dots(painter, detail, {{30, 22}}, 6.5);
        Dots(painter, outline, {{30, 22}}, 2.8);
        return;
    }
    const QPainterPath camera = Rounded(10, 13, 42, 23, 4)
                                    .united(Rounded(22, 35, 18, 6, 2))
                                    .united(Rounded(24, 40, 14, 14, 3));
    DrawBody(painter, camera, body, outline);
    Dots(painter, detail, {{31, 24.5}}, 6.5);
    Dots(painter, outline, {{31, 24.5}}, 2.8);
    Dots(painter, detail, {{46, 17.5}}, 1.6);
}

} // namespace

// Does not look at bMirrored: the caller has to flip the painter for left hands. The painter's pen
// and brush are changed on return, so a caller that needs them has to save them first.
void DrawGlyph(QPainter& painter, const DeviceGlyph_t& glyph, const QColor& body,
               const QColor& outline, const QColor& detail) {
    switch (glyph.eKind) {
    case EGlyphKind::Headset:
        DrawHeadset(painter, glyph.eStyle, body, outline, detail);
        break;
    case EGlyphKind::Controller:
        DrawController(painter, glyph.eStyle, body, outline, detail);
        break;
    case EGlyphKind::Hand:
        DrawHand(painter, body, outline);
        break;
    case EGlyphKind::Camera:
        DrawCamera(painter, glyph.eStyle, body, outline, detail);
        break;
    }
}
