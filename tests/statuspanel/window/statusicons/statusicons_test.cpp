// The status icons: still pictures from PNG files, animations shared by every button that shows
// the same file, and no icon for a file that is missing or of another kind.

#include "statuspanel/window/statusicons/lumetrastatusicon.h"
#include "statuspanel/window/statusicons/lumetrasyncedmoviestorage.h"

#include "support/privatefolders.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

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
    QGuiApplication m_application{m_nArgc, m_rgpchArgv};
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

TEST(StatusIconSizes, ScaleAndUnscaleRound) {
    EXPECT_EQ(ScaleSize(QSize(3, 5), 1.5), QSize(5, 8));
    EXPECT_EQ(UnscaleSize(QSize(5, 7), 2), QSize(3, 4));
}

} // namespace
