// The status icons: still pictures from PNG files and drawn from SVG ones, animations shared by
// every button that shows the same file, no icon for a file that is missing or of another kind,
// and a picture for every icon that the runtime's drivers name.

#include "statuspanel/window/statusicons/lumetrastatusicon.h"
#include "statuspanel/window/statusicons/lumetrasyncedmoviestorage.h"
#include "statuspanel/window/statusicons/statusicondisplay.h"

#include "support/privatefolders.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using namespace support;

// Each test builds a status icon from a path with CreateStatusIcon and judges it only by what
// GetPixmap, GetMovie and GetScale return. The files come from a private folder, filled by the
// fixtures' helpers, or from the runtime itself. The animation tests pass the movie of an icon to
// CQLumetraSyncedMovieStorage, first directly and then through CStatusIconDisplay, and read its
// run counter after each step. Two fixtures are needed because the screen's density is fixed once
// the application object exists: both set the environment in a member that is initialised before
// the application.
class StatusIcons : public ::testing::Test {
protected:
    // The contents need not be a real picture, which is how the tests make broken files. The QFile
    // closes at the end of the scope, so everything is on disk when the caller gets the path. A
    // failed open is only recorded, because ASSERT cannot be used in a function that returns a
    // value.
    QString WriteFile(const char* pchName, const QByteArray& contents) const {
        const QString sPath = QString::fromStdString(m_folders.TempPath(pchName));
        QFile file(sPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return sPath;
    }

    static bool UseOffscreenPlatform() { return qputenv("QT_QPA_PLATFORM", "offscreen"); }

    // Must stay above m_application: members are initialised in the order of declaration, and Qt
    // reads QT_QPA_PLATFORM when the application is constructed. The bool exists only to run the
    // call at that moment.
    bool m_bOffscreen = UseOffscreenPlatform();
    // QApplication takes argc by reference and keeps using argv, so both live in the fixture next
    // to it and not in a constructor's locals.
    int m_nArgc = 1;
    char m_rchName[8] = "test";
    char* m_rgpchArgv[2] = {m_rchName, nullptr};
    // A new fixture is made for each test, and so is the application. Icons and labels are locals
    // of the test body, so they are gone before it is destroyed, as pixmaps and widgets require.
    QApplication m_application{m_nArgc, m_rgpchArgv};
    CPrivateFolders m_folders;
};

TEST_F(StatusIcons, APngFileIsAStillPictureAndOtherFilesAreNone) {
    const QString sPng = QString::fromStdString(m_folders.TempPath("ready.png"));
    QImage image(12, 10, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(sPng));

    // The returned pointer belongs to the caller, hence the unique_ptr. Null is the answer for a
    // file that gives no icon.
    std::unique_ptr<CQLumetraStatusIcon> pIcon(CreateStatusIcon(sPng, 5004));
    ASSERT_TRUE(pIcon);
    ASSERT_TRUE(pIcon->GetPixmap());
    EXPECT_EQ(pIcon->GetPixmap()->size(), QSize(12, 10));
    EXPECT_EQ(pIcon->GetMovie(), nullptr);
    EXPECT_EQ(pIcon->GetScale(), 1);

    // The suffix is one that can give an icon, but an empty root element without a size leaves
    // nothing to draw.
    EXPECT_EQ(CreateStatusIcon(WriteFile("ready.svg", "<svg/>"), 5004), nullptr);
    // The path still ends in .png, so only the missing file can be the reason for the null.
    EXPECT_EQ(CreateStatusIcon(sPng + ".gone.png", 5004), nullptr);
    EXPECT_EQ(CreateStatusIcon(QString(), 5004), nullptr);
}

/// Whether any pixel of the picture can be seen.
bool ShowsAnything(const QPixmap& pixmap) {
    // A picture without an alpha channel becomes fully opaque here and so counts as seen. A null
    // pixmap gives an image without rows, and the answer is false.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

TEST_F(StatusIcons, AnSvgFileIsDrawnAtTheSizeOfTheDevicePicturesAndABrokenOneIsNone) {
    const QString sSvg = WriteFile("ready.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"
        viewBox="0 0 32 16"><rect x="0" y="0" width="16" height="16" fill="#ff0000"/></svg>)");
    std::unique_ptr<CQLumetraStatusIcon> pIcon(CreateStatusIcon(sSvg, 5004));
    ASSERT_TRUE(pIcon);
    ASSERT_TRUE(pIcon->GetPixmap());
    EXPECT_EQ(pIcon->GetMovie(), nullptr);
    const QImage image = pIcon->GetPixmap()->toImage();
    // The view box is 32 by 16, so a width of 64 doubles it and the height becomes 32.
    ASSERT_EQ(image.size(), QSize(64, 32)) << "as wide as a device's picture, in its proportions";
    // At twice the size, pixel (8, 8) is point (4, 4) of the drawing, inside the red square that
    // ends at 16. Pixel (56, 8) is point (28, 4), beside it, and must stay transparent.
    EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(56, 8).alpha(), 0);

    EXPECT_EQ(CreateStatusIcon(WriteFile("broken.svg", "<svg"), 5004), nullptr);
    EXPECT_EQ(CreateStatusIcon(WriteFile("ready.bmp", "BM"), 5004), nullptr);
}

/// The folder that a resource path's "{name}" stands for in the runtime: the system's own
/// resources, or the driver's.
QString ResolveResourcePath(const QString& sPath) {
    // For "{system}/icons/a.png" nEnd is 7, the name is the 6 characters from 1 on, and the rest
    // from 8 on, with its slash, is put after the folder.
    const qsizetype nEnd = sPath.indexOf(QLatin1Char('}'));
    if (!sPath.startsWith(QLatin1Char('{')) || nEnd < 0)
        return {};
    const QString sName = sPath.mid(1, nEnd - 1);
    const std::string sFolder = sName == QLatin1String("system")
                                    ? "resources"
                                    : "drivers/" + sName.toStdString() + "/resources";
    return QString::fromStdString(RuntimePath(sFolder)) + sPath.mid(nEnd + 1);
}

TEST_F(StatusIcons, EveryIconThatADriverNamesShowsAPicture) {
    // A set, because several keys may name one file, which then is checked once.
    std::set<QString> icons;
    // The system's defaults, which stand in for what a device does not name itself,
    QFile resources(QString::fromStdString(RuntimePath("resources/system.vrresources")));
    ASSERT_TRUE(resources.open(QIODevice::ReadOnly));
    // Broken JSON or a missing section gives an empty object here and no error. The count after
    // the loops is what catches that.
    const QJsonObject sections =
        QJsonDocument::fromJson(resources.readAll()).object().value("statusicons").toObject();
    for (const QString& sSection : sections.keys()) {
        const QJsonObject section = sections.value(sSection).toObject();
        for (const QString& sKey : section.keys()) {
            // Values that are not strings become empty and are skipped, as are those without a
            // leading brace, which ResolveResourcePath would turn into an empty path.
            if (const QString sValue = section.value(sKey).toString(); sValue.startsWith('{'))
                icons.insert(ResolveResourcePath(sValue));
        }
    }
    ASSERT_GE(icons.size(), 5u);
    // and every picture in the drivers' icon folders, which they name in their properties.
    QDirIterator drivers(QString::fromStdString(RuntimePath("drivers")),
                         {"*.png", "*.gif", "*.svg"}, QDir::Files, QDirIterator::Subdirectories);
    while (drivers.hasNext()) {
        const QString sFile = drivers.next();
        // The variants for dense screens are left out, since CreateStatusIcon looks them up itself
        // from the plain file's name.
        if (sFile.contains(QLatin1String("/resources/icons/")) && !sFile.contains("_2x.") &&
            !sFile.contains("@2x."))
            icons.insert(sFile);
    }
    // The set still holds the system's icons, so this counts both sources. It keeps the loop below
    // from passing over an almost empty set when the folders are not found.
    ASSERT_GT(icons.size(), 50u);

    for (const QString& sFile : icons) {
        SCOPED_TRACE(sFile.toStdString());
        std::unique_ptr<CQLumetraStatusIcon> pIcon(CreateStatusIcon(sFile, 5004));
        // An assertion and not an expectation, because the next lines use the icon. The first file
        // without one ends the test, and the trace names it.
        ASSERT_TRUE(pIcon) << "no icon";
        if (QMovie* pMovie = pIcon->GetMovie()) {
            EXPECT_TRUE(pMovie->isValid());
            EXPECT_TRUE(ShowsAnything(pMovie->currentPixmap()));
        } else {
            ASSERT_TRUE(pIcon->GetPixmap());
            EXPECT_TRUE(ShowsAnything(*pIcon->GetPixmap()));
        }
    }
}

TEST_F(StatusIcons, ButtonsThatShowOneFileShareItsAnimation) {
    // Only the header of a GIF, with no frames: enough for a movie object to be made, shared and
    // counted.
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
    // One release more than was acquired. The count goes 1, 2, 1, 0 and stays at 0.
    S::Release(pMovie);
    EXPECT_EQ(S::GetRunCounter(pMovie), 0) << "the count never goes below nobody";
    EXPECT_EQ(pMovie->state(), QMovie::NotRunning);
    EXPECT_EQ(S::Instance()->GetSyncFrame(), 0);
}

TEST_F(StatusIcons, ALabelCountsAmongAnAnimationsUsersOnlyWhileItShowsIt) {
    // A real animation this time, because the test expects the movie to run.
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

    // The icons are declared before the labels and displays, so they outlive whatever shows them.
    QLabel first, second;
    CStatusIconDisplay firstDisplay, secondDisplay;
    firstDisplay.Show(first, pBlinking.get(), pPlaceholder.get());
    firstDisplay.Show(first, pBlinking.get(), pPlaceholder.get());
    secondDisplay.Show(second, pBlinking.get(), pPlaceholder.get());
    // Three calls but two labels: the repeated call for the first label must not add to the count,
    // or a single change of state could not release it.
    EXPECT_EQ(CQLumetraSyncedMovieStorage::GetRunCounter(pMovie), 2)
        << "showing the same state again counts once";
    EXPECT_EQ(pMovie->state(), QMovie::Running);

    // The first label lets go while the second still shows the file, so the count falls from 2 to
    // 1 and the movie must keep running.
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

    // Writes the screen's description and then points the platform at it. 192 over a base of 96
    // makes the factor 2. It uses m_folders, so it can only run after that member is built and
    // before the application is.
    bool UseDenseScreen() const {
        const std::string sConfig = m_folders.TempPath("screens.json");
        support::WriteFile(sConfig, R"({"screens": [{"name": "dense", "x": 0, "y": 0,
            "width": 800, "height": 600, "logicalDpi": 192, "logicalBaseDpi": 96, "dpr": 1}]})");
        // Unscaled, so that the screen reports its own DPI, as the app reads it.
        return qputenv("QT_ENABLE_HIGHDPI_SCALING", "0") &&
               qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + sConfig.c_str());
    }

    // The order of these members matters: the folder, then the configuration written into it, then
    // the application that reads it.
    CPrivateFolders m_folders;
    bool m_bDense = UseDenseScreen();
    int m_nArgc = 1;
    char m_rchName[8] = "test";
    char* m_rgpchArgv[2] = {m_rchName, nullptr};
    QGuiApplication m_application{m_nArgc, m_rgpchArgv};
};

TEST_F(StatusIconsOnADenseScreen, TakesTheUnderscoreVariantFirstAndElseScalesTheFile) {
    // Proves that the configuration was taken. At the usual density the lookups below would test
    // something else.
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 192);
    const QString sPlain = WritePng("ready.png", {12, 10}, Qt::green);
    const auto pixelsOf = [](const CQLumetraStatusIcon& icon) {
        return icon.GetPixmap()->toImage().pixelColor(0, 0);
    };

    // With no variant on disk the file itself is used: the scale stays 1, as that of the file,
    // while the pixels are enlarged from 12 by 10 to 24 by 20.
    std::unique_ptr<CQLumetraStatusIcon> pOnlyPlain(CreateStatusIcon(sPlain, 5004));
    ASSERT_TRUE(pOnlyPlain && pOnlyPlain->GetPixmap());
    EXPECT_EQ(pOnlyPlain->GetScale(), 1);
    EXPECT_EQ(pOnlyPlain->GetPixmap()->size(), QSize(24, 20)) << "scaled to twice its size";

    // The same plain path is asked for again after each new file, so the variants have to be
    // looked up on every call. Each file has its own colour, which tells the one that was taken.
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
    // 3 times 1.5 is 4.5 and becomes 5, and 7.5 becomes 8, where cutting off would give 4 and 7.
    // Halving 5 and 7 gives 2.5 and 3.5, which become 3 and 4.
    EXPECT_EQ(ScaleSize(QSize(3, 5), 1.5), QSize(5, 8));
    EXPECT_EQ(UnscaleSize(QSize(5, 7), 2), QSize(3, 4));
}

} // namespace
