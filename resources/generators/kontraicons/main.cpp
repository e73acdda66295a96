// Draws the status icons of the game-controller driver's devices: a pad in the state's colours,
// with a badge for an alert, an error or a low battery. The searching states blink, as GIFs.
//
//     make_kontraicons ICON_FOLDER

#include "gifwriter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int k_nSize = 32;

// The palette, in the order of the GIFs' colour table after transparency.
constexpr QRgb k_light = 0xffe6e8eb;
constexpr QRgb k_grey = 0xff4a515c;
constexpr QRgb k_alert = 0xfff0a030;
constexpr QRgb k_blue = 0xff3a7bd5;
constexpr QRgb k_error = 0xffd9534f;

enum class EBadge { None, Alert, Error, LowBattery };

/// How a pad looks: its body's fill (none for an outline only), its outline, and its buttons.
struct PadLook_t {
    std::optional<QRgb> fill;
    QRgb outline;
    std::optional<QRgb> buttons;
};

QPainterPath PadOutline() {
    // A body with two grips, about 28 by 18 pixels, in the middle of the icon.
    QPainterPath body;
    body.addRoundedRect(QRectF(4, 9, 24, 11), 5, 5);
    QPainterPath grips;
    grips.addEllipse(QRectF(2.5, 12, 9, 12));
    grips.addEllipse(QRectF(20.5, 12, 9, 12));
    return body.united(grips);
}

void DrawPad(QPainter& painter, const PadLook_t& look) {
    painter.setPen(QPen(QColor::fromRgba(look.outline), 1.5));
    painter.setBrush(look.fill ? QBrush(QColor::fromRgba(*look.fill)) : QBrush(Qt::NoBrush));
    painter.drawPath(PadOutline());
    if (!look.buttons)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(*look.buttons));
    // The d-pad on the left, four buttons on the right.
    painter.drawRect(QRectF(8, 13, 5, 1.6));
    painter.drawRect(QRectF(9.7, 11.3, 1.6, 5));
    for (const QPointF centre :
         {QPointF(22, 11.8), QPointF(22, 16.2), QPointF(19.8, 14), QPointF(24.2, 14)})
        painter.drawEllipse(centre, 1.1, 1.1);
}

void DrawBadge(QPainter& painter, EBadge eBadge) {
    painter.setPen(Qt::NoPen);
    switch (eBadge) {
    case EBadge::None:
        return;
    case EBadge::Alert:
    case EBadge::Error:
        painter.setBrush(QColor::fromRgba(eBadge == EBadge::Alert ? k_alert : k_error));
        painter.drawEllipse(QRectF(22, 1, 9, 9));
        return;
    case EBadge::LowBattery:
        painter.setBrush(QColor::fromRgba(k_grey));
        painter.drawRect(QRectF(9, 26, 14, 5));
        painter.setBrush(QColor::fromRgba(k_error));
        painter.drawRect(QRectF(10, 27, 3, 3));
        return;
    }
}

QImage Draw(const PadLook_t& look, EBadge eBadge, bool bSmooth) {
    QImage image(k_nSize, k_nSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, bSmooth);
    DrawPad(painter, look);
    DrawBadge(painter, eBadge);
    return image;
}

bool WritePng(const QDir& folder, const char* pchName, const PadLook_t& look, EBadge eBadge) {
    const QString sPath = folder.filePath(QString::fromLatin1(pchName));
    if (Draw(look, eBadge, true).save(sPath))
        return true;
    std::fprintf(stderr, "Unable to write %s\n", qPrintable(sPath));
    return false;
}

/// The pad blinking between lit and dark, drawn without smoothing in the GIF's four colours.
bool WriteBlinkingGif(const QDir& folder, const char* pchName, EBadge eBadge) {
    const std::vector<QRgb> palette = {0, k_light, k_grey, k_alert};
    constexpr int k_nDelayCs = 50;
    CGifWriter gif(k_nSize, k_nSize, palette, k_nDelayCs);
    for (const QRgb outline : {k_light, k_grey}) {
        const QImage image = Draw({.outline = outline}, eBadge, false);
        std::vector<uint8_t> indices(k_nSize * k_nSize, 0);
        for (int nY = 0; nY < k_nSize; ++nY) {
            for (int nX = 0; nX < k_nSize; ++nX) {
                const QRgb pixel = image.pixel(nX, nY);
                for (uint8_t unIndex = 1; qAlpha(pixel) != 0 && unIndex < palette.size();
                     ++unIndex) {
                    if ((pixel | 0xff000000) == palette[unIndex])
                        indices[size_t(nY * k_nSize + nX)] = unIndex;
                }
            }
        }
        gif.AddFrame(indices);
    }
    const QString sPath = folder.filePath(QString::fromLatin1(pchName));
    if (gif.Write(sPath))
        return true;
    std::fprintf(stderr, "Unable to write %s\n", qPrintable(sPath));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s ICON_FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir icons(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(icons.path());

    const PadLook_t ready{.fill = k_light, .outline = k_light, .buttons = k_blue};
    const PadLook_t dim{.fill = k_grey, .outline = k_grey, .buttons = k_light};
    bool bAll = WritePng(icons, "gamepad_status_off.png", {.outline = k_grey}, EBadge::None);
    bAll &= WritePng(icons, "gamepad_status_ready.png", ready, EBadge::None);
    bAll &= WritePng(icons, "gamepad_status_ready_alert.png", ready, EBadge::Alert);
    bAll &= WritePng(icons, "gamepad_status_ready_low.png", ready, EBadge::LowBattery);
    bAll &= WritePng(icons, "gamepad_status_error.png", dim, EBadge::Error);
    bAll &= WritePng(icons, "gamepad_status_standby.png", dim, EBadge::None);
    bAll &= WriteBlinkingGif(icons, "gamepad_status_searching.gif", EBadge::None);
    bAll &= WriteBlinkingGif(icons, "gamepad_status_searching_alert.gif", EBadge::Alert);
    return bAll ? 0 : 1;
}
