/*
 * Renders a widget into a list of opaque RGBA pixels, counts the pixels near a colour, and checks
 * the texts of shown labels and buttons for untranslated tokens. Tests pass the result of
 * Screenshot to CountPixels, while ExpectNoTokenShown reads the live widgets. Failed expectations
 * are recorded here without ending the calling test.
 */
#include "windowpictures.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

support::Picture_t Screenshot(QWidget* pWindow, const std::string& sName) {
    // Cells whose widgets were replaced drop the old ones first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // grab() paints the widget itself, so other windows on the screen do not get into the picture.
    const QImage image = pWindow->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    support::Picture_t picture{
        static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height()), {}};
    for (int nY = 0; nY < image.height(); ++nY) {
        for (int nX = 0; nX < image.width(); ++nX) {
            const QRgb pixel = image.pixel(nX, nY);
            picture.pixels.push_back({static_cast<uint8_t>(qRed(pixel)),
                                      static_cast<uint8_t>(qGreen(pixel)),
                                      static_cast<uint8_t>(qBlue(pixel)), 255});
        }
    }
    EXPECT_TRUE(support::SavePicture(picture, sName));
    return picture;
}

size_t CountPixels(const support::Picture_t& picture, support::Rgba_t colour) {
    return static_cast<size_t>(
        std::count_if(picture.pixels.begin(), picture.pixels.end(),
                      [colour](support::Rgba_t pixel) { return pixel.IsNear(colour, 8); }));
}

void ExpectNoTokenShown(QWidget* pWindow) {
    // A token needs an underscore: "MessageBox_Done" matches, while "Start" and "FSX-1A2B3C4D" do
    // not.
    static const QRegularExpression k_token(QStringLiteral("^[A-Z][A-Za-z0-9]*_[A-Za-z0-9_]+$"));
    for (QLabel* pLabel : pWindow->findChildren<QLabel*>()) {
        // Hidden labels may keep a token, as the user does not see them.
        if (pLabel->isVisibleTo(pWindow)) {
            EXPECT_FALSE(k_token.match(pLabel->text()).hasMatch()) << pLabel->text().toStdString();
        }
    }
    for (QAbstractButton* pButton : pWindow->findChildren<QAbstractButton*>()) {
        if (pButton->isVisibleTo(pWindow)) {
            EXPECT_FALSE(k_token.match(pButton->text()).hasMatch())
                << pButton->text().toStdString();
        }
    }
}
