// Draws the 64 x 64 status icons of a set of devices: a picture of the device in the colours of
// its state, with a badge for alerts, information, errors, standby and a low battery. Searching
// icons are animated GIFs in which the device glows up and down.
//
//     make_deviceicons SET ICON_FOLDER

#include "devicesets.h"
#include "gifwriter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr int k_nSide = 64;
// GIF delays count hundredths of a second, so 12 frames of 9 make one glow last 1.08 seconds.
constexpr int k_nSearchFrames = 12;
constexpr int k_nSearchDelayCs = 9;

struct Colours_t {
    QColor body, outline, detail;
};

const Colours_t k_ready = {QColor(0xe9, 0xed, 0xf2), QColor(0x1d, 0x23, 0x2c),
                           QColor(0x3d, 0x8f, 0xd9)};
const Colours_t k_off = {QColor(0x6e, 0x75, 0x80), QColor(0x2a, 0x2f, 0x36),
                         QColor(0x4b, 0x51, 0x5b)};

// An amount of 0 gives a and 1 gives b exactly. Between them each channel is rounded: red 110 and
// 233 at 0.35 give 153.05, so 153. Alpha is not carried over, and the result is opaque.
QColor Mix(const QColor& a, const QColor& b, double flAmount) {
    const auto channel = [&](int nA, int nB) {
        return static_cast<int>(std::lround(nA + (nB - nA) * flAmount));
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()));
}

Colours_t MixColours(const Colours_t& a, const Colours_t& b, double flAmount) {
    return {Mix(a.body, b.body, flAmount), Mix(a.outline, b.outline, flAmount),
            Mix(a.detail, b.detail, flAmount)};
}

/// The colours of a state's picture; searching frames run from off to ready and back.
Colours_t ColoursOf(EIconState eState, double flGlow) {
    // The glow matters only for the two searching states. Ready, information and low battery
    // states, with or without an alert, share the ready colours through the default and differ
    // only in their badge.
    switch (eState) {
    case EIconState::Off:
    case EIconState::Error:
        return k_off;
    case EIconState::Standby:
    case EIconState::StandbyAlert:
        return MixColours(k_off, k_ready, 0.35);
    case EIconState::Searching:
    case EIconState::SearchingAlert:
        return MixColours(k_off, k_ready, flGlow);
    default:
        return k_ready;
    }
}

// A dark disc that sets the badge off from the device under it; centred at 50 with radius 13.5, it
// ends at 63.5, just inside the image. It leaves the painter without a pen, which the badges rely
// on for shapes without borders.
void BadgeBacking(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x14, 0x18, 0x1e));
    painter.drawEllipse(QPointF(50, 50), 13.5, 13.5);
}

void DrawAlertBadge(QPainter& painter) {
    BadgeBacking(painter);
    QPainterPath triangle;
    triangle.moveTo(50, 38.5);
    triangle.lineTo(61, 58);
    triangle.lineTo(39, 58);
    triangle.closeSubpath();
    painter.setBrush(QColor(0xf2, 0xa9, 0x3b));
    painter.drawPath(triangle);
    painter.setBrush(QColor(0x1d, 0x23, 0x2c));
    painter.drawRoundedRect(QRectF(48.5, 44, 3, 8), 1.2, 1.2);
    painter.drawEllipse(QPointF(50, 55), 1.7, 1.7);
}

void DrawInfoBadge(QPainter& painter) {
    BadgeBacking(painter);
    painter.setBrush(QColor(0x3a, 0x8e, 0xe6));
    painter.drawEllipse(QPointF(50, 50), 10.5, 10.5);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(50, 44.5), 1.8, 1.8);
    painter.drawRoundedRect(QRectF(48.4, 48, 3.2, 9), 1.2, 1.2);
}

void DrawErrorBadge(QPainter& painter) {
    BadgeBacking(painter);
    painter.setBrush(QColor(0xe0, 0x48, 0x48));
    painter.drawEllipse(QPointF(50, 50), 10.5, 10.5);
    // The cross is made of lines, which need a pen; it is taken away again below so that the badge
    // ends in the state BadgeBacking left.
    painter.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(45.5, 45.5), QPointF(54.5, 54.5));
    painter.drawLine(QPointF(54.5, 45.5), QPointF(45.5, 54.5));
    painter.setPen(Qt::NoPen);
}

void DrawLowBatteryBadge(QPainter& painter) {
    BadgeBacking(painter);
    painter.setPen(QPen(QColor(0xe9, 0xed, 0xf2), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(41, 44.5, 16, 11), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe9, 0xed, 0xf2));
    painter.drawRect(QRectF(57.5, 47.5, 2.5, 5));
    painter.setBrush(QColor(0xe0, 0x48, 0x48));
    // The remaining charge: 4 wide in an interior that runs from 42 to 56, so the battery looks
    // nearly empty.
    painter.drawRect(QRectF(43, 46.5, 4, 7));
}

void DrawStandbyBadge(QPainter& painter) {
    BadgeBacking(painter);
    QPainterPath moon;
    moon.addEllipse(QPointF(50, 50), 9, 9);
    QPainterPath bite;
    bite.addEllipse(QPointF(54.5, 46), 8, 8);
    painter.setBrush(QColor(0xb9, 0xc3, 0xd0));
    // The second disc is shifted up and to the right, so what remains is a crescent open to the
    // upper right.
    painter.drawPath(moon.subtracted(bite));
}

// Off, Ready and Searching have no badge and fall to the default. An alert looks the same whether
// the device is ready, searching or on standby; only the colours of the device tell these apart.
void DrawBadge(QPainter& painter, EIconState eState) {
    switch (eState) {
    case EIconState::StandbyAlert:
    case EIconState::ReadyAlert:
    case EIconState::SearchingAlert:
        DrawAlertBadge(painter);
        break;
    case EIconState::Info:
    case EIconState::ReadyInfo:
        DrawInfoBadge(painter);
        break;
    case EIconState::Error:
        DrawErrorBadge(painter);
        break;
    case EIconState::ReadyLow:
        DrawLowBatteryBadge(painter);
        break;
    case EIconState::Standby:
        DrawStandbyBadge(painter);
        break;
    default:
        break;
    }
}

QImage DrawIcon(const DeviceGlyph_t& glyph, EIconState eState, double flGlow) {
    QImage image(k_nSide, k_nSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    {
        painter.save();
        if (glyph.bMirrored) {
            // Together these map x to 64 - x, so a point at 12 lands at 52 and the picture stays
            // within the image.
            painter.translate(k_nSide, 0);
            painter.scale(-1, 1);
        }
        const Colours_t colours = ColoursOf(eState, flGlow);
        DrawGlyph(painter, glyph, colours.body, colours.outline, colours.detail);
        // Undoes the flip before the badge is drawn; otherwise a left hand's badge would appear in
        // the lower left corner and reversed.
        painter.restore();
    }
    DrawBadge(painter, eState);
    // The painter still refers to the image, so painting has to end before the image is returned.
    painter.end();
    return image;
}

/// The frames' colours in one palette of at most 255, index 0 being transparent. Colours lose
/// low bits until they fit.
bool WriteAnimation(const std::vector<QImage>& frames, const QString& sPath) {
    // In the premultiplied format, half covered edge pixels are stored darkened. Straight alpha
    // gives back their real colours, which matters since the palette keeps colour without alpha.
    std::vector<QImage> straight;
    for (const QImage& frame : frames)
        straight.push_back(frame.convertToFormat(QImage::Format_ARGB32));
    // Each round starts over with one more low bit cleared per channel: dropping 2 gives the mask
    // 0xfcfcfc. With 7 dropped, a channel has two values and at most 8 colours remain, so the last
    // round fits.
    for (int nDropped = 0; nDropped < 8; ++nDropped) {
        const QRgb unMask =
            qRgb(0xff << nDropped & 0xff, 0xff << nDropped & 0xff, 0xff << nDropped & 0xff) &
            0xffffff;
        std::map<QRgb, uint8_t> indexOf;
        // Entry 0 is not in indexOf, so an opaque black pixel, whose masked value is also 0, still
        // gets an index of its own and does not turn transparent.
        std::vector<QRgb> palette{0};
        std::vector<std::vector<uint8_t>> indices;
        bool bFits = true;
        for (const QImage& frame : straight) {
            std::vector<uint8_t>& frameIndices = indices.emplace_back();
            for (int y = 0; y < frame.height() && bFits; ++y) {
                const auto* pRow = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                for (int x = 0; x < frame.width(); ++x) {
                    // A GIF pixel is either opaque or transparent, so soft edges are cut at half
                    // coverage.
                    if (qAlpha(pRow[x]) < 128) {
                        frameIndices.push_back(0);
                        continue;
                    }
                    const QRgb unColour = pRow[x] & unMask;
                    // The size before the insertion is the index of the new colour. For a 257th
                    // entry the cast wraps to 0, but the check below then abandons this round, so
                    // the wrapped index is not written.
                    auto [it, bNew] =
                        indexOf.emplace(unColour, static_cast<uint8_t>(palette.size()));
                    if (bNew)
                        palette.push_back(unColour);
                    if (palette.size() > 256) {
                        bFits = false;
                        break;
                    }
                    frameIndices.push_back(it->second);
                }
            }
        }
        if (!bFits)
            continue;
        // Reached with one palette that serves all frames. The size is fixed at k_nSide, so the
        // frames must be of that size, with their indices row by row from the top.
        CGifWriter gif(k_nSide, k_nSide, palette, k_nSearchDelayCs);
        for (const std::vector<uint8_t>& frameIndices : indices)
            gif.AddFrame(frameIndices);
        return gif.Write(sPath);
    }
    return false;
}

bool WriteIcon(const DeviceGlyph_t& glyph, const IconFile_t& file, const QDir& folder) {
    const QString sPath = folder.filePath(QString::fromStdString(file.sName));
    bool bWritten = false;
    if (file.bAnimated) {
        std::vector<QImage> frames;
        for (int nFrame = 0; nFrame < k_nSearchFrames; ++nFrame) {
            // Runs 0 at frame 0, 0.5 at frame 3 and 1 at frame 6, then back down. Frame 12 would
            // be 0 again and is left out, so the loop closes without a doubled frame.
            const double flGlow = 0.5 - 0.5 * std::cos(2 * M_PI * nFrame / k_nSearchFrames);
            frames.push_back(DrawIcon(glyph, file.eState, flGlow));
        }
        bWritten = WriteAnimation(frames, sPath);
    } else {
        // The glow counts only for a searching state in a still file, such as
        // "searching_alert.png", which gets colours slightly nearer to ready than to off.
        bWritten = DrawIcon(glyph, file.eState, 0.55).save(sPath, "PNG");
    }
    // A failure is reported here with its path and passed on, so the caller needs only the
    // combined result.
    if (!bWritten)
        std::fprintf(stderr, "Unable to write %s\n", qPrintable(sPath));
    return bWritten;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s SET ICON_FOLDER\n", argv[0]);
        return 2;
    }
    const std::vector<DeviceIcons_t> devices = DeviceIconSet(argv[1]);
    if (devices.empty()) {
        std::fprintf(stderr, "No icon set named %s\n", argv[1]);
        return 2;
    }
    // Must be set before the application object is built, as that is when Qt chooses its platform.
    // The offscreen platform lets the tool run on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(folder.path());
    // Collected with &= and not &&, so that one failed file does not stop the rest from being
    // drawn. The exit code is 1 if any file failed, and 2 for wrong arguments.
    bool bAll = true;
    for (const DeviceIcons_t& device : devices)
        for (const IconFile_t& file : device.files)
            bAll &= WriteIcon(device.glyph, file, folder);
    return bAll ? 0 : 1;
}
