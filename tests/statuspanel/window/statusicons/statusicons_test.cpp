// The status icons: still pictures from PNG files, animations shared by every button that shows
// the same file, and no icon for a file that is missing or of another kind.

#include "statuspanel/window/statusicons/lumetrastatusicon.h"
#include "statuspanel/window/statusicons/lumetrasyncedmoviestorage.h"
#include "statuspanel/window/statusicons/statusicondisplay.h"

#include "support/privatefolders.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace support;

class StatusIcons : public ::testing::Test {
protected:
    QString WriteFile(const char* pchName, const QByteArray& contents) const {
        const QString sPath = QString::fromStdString(m_folders.TempPath(pchName));
        QFile file(sPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return sPath;
    }

    static bool UseOffscreenPlatform() { return qputenv("QT_QPA_PLATFORM", "offscreen"); }

    bool m_bOffscreen = UseOffscreenPlatform();
    int m_nArgc = 1;
    char m_rchName[8] = "test";
    char* m_rgpchArgv[2] = {m_rchName, nullptr};
    QApplication m_application{m_nArgc, m_rgpchArgv};
    CPrivateFolders m_folders;
};

TEST_F(StatusIcons, APngFileIsAStillPictureAndOtherFilesAreNone) {
    const QString sPng = QString::fromStdString(m_folders.TempPath("ready.png"));
    QImage image(12, 10, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(sPng));

    std::unique_ptr<CQLumetraStatusIcon> pIcon(CreateStatusIcon(sPng, 5004));
    ASSERT_TRUE(pIcon);
    ASSERT_TRUE(pIcon->GetPixmap());
    EXPECT_EQ(pIcon->GetPixmap()->size(), QSize(12, 10));
    EXPECT_EQ(pIcon->GetMovie(), nullptr);
    EXPECT_EQ(pIcon->GetScale(), 1);

    EXPECT_EQ(CreateStatusIcon(WriteFile("ready.svg", "<svg/>"), 5004), nullptr);
    EXPECT_EQ(CreateStatusIcon(sPng + ".gone.png", 5004), nullptr);
    EXPECT_EQ(CreateStatusIcon(QString(), 5004), nullptr);
}

TEST_F(StatusIcons, ButtonsThatShowOneFileShareItsAnimation) {
    const QString sGif = WriteFile("searching.gif", "GIF89a");
    std::unique_ptr<CQLumetraStatusIcon> pFirst(CreateStatusIcon(sGif, 5002));
    std::unique_ptr<CQLumetraStatusIcon> pSecond(CreateStatusIcon(sGif, 5002));
    ASSERT_TRUE(pFirst && pSecond);
    QMovie* pMovie = pFirst->GetMovie();
    ASSERT_TRUE(pMovie);
    EXPECT_EQ(pSecond->GetMovie(), pMovie);

    using S = CQLumetraSyncedMovieStorage;
    S::Acquire(pMovie, 0);
    S::Acquire(pMovie, 0);
    EXPECT_EQ(S::GetRunCounter(pMovie), 2);
    S::Release(pMovie);
    EXPECT_EQ(S::GetRunCounter(pMovie), 1);
    S::Release(pMovie);
    S::Release(pMovie);
    EXPECT_EQ(S::GetRunCounter(pMovie), 0) << "the count never goes below nobody";
    EXPECT_EQ(pMovie->state(), QMovie::NotRunning);
    EXPECT_EQ(S::Instance()->GetSyncFrame(), 0);
}

TEST_F(StatusIcons, ALabelCountsAmongAnAnimationsUsersOnlyWhileItShowsIt) {
    const QString sGif = QString::fromStdString(
        RuntimePath("drivers/halden_legacy/resources/icons/dk1_headset_searching.gif"));
    std::unique_ptr<CQLumetraStatusIcon> pBlinking(CreateStatusIcon(sGif, 5002));
    ASSERT_TRUE(pBlinking && pBlinking->GetMovie());
    QMovie* pMovie = pBlinking->GetMovie();
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const QString sPng = QString::fromStdString(m_folders.TempPath("ready.png"));
    ASSERT_TRUE(image.save(sPng));
    std::unique_ptr<CQLumetraStatusIcon> pStill(CreateStatusIcon(sPng, 5004));
    std::unique_ptr<CQLumetraStatusIcon> pPlaceholder(CreateStatusIcon(sPng, 0));

    QLabel first, second;
    CStatusIconDisplay firstDisplay, secondDisplay;
    firstDisplay.Show(first, pBlinking.get(), pPlaceholder.get());
    firstDisplay.Show(first, pBlinking.get(), pPlaceholder.get());
    secondDisplay.Show(second, pBlinking.get(), pPlaceholder.get());
    EXPECT_EQ(CQLumetraSyncedMovieStorage::GetRunCounter(pMovie), 2)
        << "showing the same state again counts once";
    EXPECT_EQ(pMovie->state(), QMovie::Running);

    firstDisplay.Show(first, pStill.get(), pPlaceholder.get());
    EXPECT_EQ(CQLumetraSyncedMovieStorage::GetRunCounter(pMovie), 1);
    EXPECT_EQ(pMovie->state(), QMovie::Running);
    // A state without a picture falls back to the placeholder and lets go of the animation.
    secondDisplay.Show(second, nullptr, pPlaceholder.get());
    EXPECT_EQ(CQLumetraSyncedMovieStorage::GetRunCounter(pMovie), 0);
    EXPECT_EQ(pMovie->state(), QMovie::NotRunning);
    EXPECT_EQ(second.movie(), nullptr);
    EXPECT_FALSE(second.pixmap().isNull());
}

/// A screen of twice the base DPI, as the offscreen platform's configuration sets one.
class StatusIconsOnADenseScreen : public ::testing::Test {
protected:
    QString WritePng(const char* pchName, QSize size, QColor colour) const {
        const QString sPath = QString::fromStdString(m_folders.TempPath(pchName));
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(sPath));
        return sPath;
    }

    bool UseDenseScreen() const {
        const std::string sConfig = m_folders.TempPath("screens.json");
        support::WriteFile(sConfig, R"({"screens": [{"name": "dense", "x": 0, "y": 0,
            "width": 800, "height": 600, "logicalDpi": 192, "logicalBaseDpi": 96, "dpr": 1}]})");
        // Unscaled, so that the screen reports its own DPI, as the app reads it.
        return qputenv("QT_ENABLE_HIGHDPI_SCALING", "0") &&
               qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + sConfig.c_str());
    }

    CPrivateFolders m_folders;
    bool m_bDense = UseDenseScreen();
    int m_nArgc = 1;
    char m_rchName[8] = "test";
    char* m_rgpchArgv[2] = {m_rchName, nullptr};
    QGuiApplication m_application{m_nArgc, m_rgpchArgv};
};

TEST_F(StatusIconsOnADenseScreen, TakesTheUnderscoreVariantFirstAndElseScalesTheFile) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 192);
    const QString sPlain = WritePng("ready.png", {12, 10}, Qt::green);
    const auto pixelsOf = [](const CQLumetraStatusIcon& icon) {
        return icon.GetPixmap()->toImage().pixelColor(0, 0);
    };

    std::unique_ptr<CQLumetraStatusIcon> pOnlyPlain(CreateStatusIcon(sPlain, 5004));
    ASSERT_TRUE(pOnlyPlain && pOnlyPlain->GetPixmap());
    EXPECT_EQ(pOnlyPlain->GetScale(), 1);
    EXPECT_EQ(pOnlyPlain->GetPixmap()->size(), QSize(24, 20)) << "scaled to twice its size";

    WritePng("ready@2x.png", {24, 20}, Qt::blue);
    std::unique_ptr<CQLumetraStatusIcon> pAt(CreateStatusIcon(sPlain, 5004));
    ASSERT_TRUE(pAt && pAt->GetPixmap());
    EXPECT_EQ(pAt->GetScale(), 2);
    EXPECT_EQ(pixelsOf(*pAt), QColor(Qt::blue));

    WritePng("ready_2x.png", {24, 20}, Qt::red);
    std::unique_ptr<CQLumetraStatusIcon> pUnderscore(CreateStatusIcon(sPlain, 5004));
    ASSERT_TRUE(pUnderscore && pUnderscore->GetPixmap());
    EXPECT_EQ(pUnderscore->GetScale(), 2);
    EXPECT_EQ(pixelsOf(*pUnderscore), QColor(Qt::red)) << "the underscore variant comes first";
    EXPECT_EQ(pUnderscore->GetPixmap()->devicePixelRatio(), 2);
}

TEST(StatusIconSizes, ScaleAndUnscaleRound) {
    EXPECT_EQ(ScaleSize(QSize(3, 5), 1.5), QSize(5, 8));
    EXPECT_EQ(UnscaleSize(QSize(5, 7), 2), QSize(3, 4));
}

} // namespace
