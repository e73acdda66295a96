// The device icons' styling with the styling library's stand-in, as the status app loads it.

#include "statuspanel/iconstyler/iconstyling.h"

#include "support/privatefolders.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace support;

constexpr int k_nOffIcon = 5001;
constexpr int k_nReadyIcon = 5004;
constexpr int k_nControllerOffPlaceholder = 2051;
const QRgb k_plainGrey = qRgb(200, 200, 200);

// Each test gets an application, private folders and a grey icon of its own. The order of the
// members matters, since each of the later ones needs something that an earlier one has set up.
class IconStyling : public ::testing::Test {
protected:
    // The body runs once all the members exist, so the icon's path is known and its folder is
    // there. The file is 8 by 8 pixels, a size that a later test uses to recognise a copy made
    // from it.
    IconStyling() {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(k_plainGrey);
        image.save(m_sIcon);
    }

    static std::optional<os::CLibrary> Library() {
        return os::CLibrary::Load(RuntimePath("bin/linux64/iconstyler.so"));
    }
    // Sets a style for the on slot alone. The other slots keep their defaults, so icons that
    // belong to them come back unchanged.
    static CIconStyling Styling(const char* pchStyle, bool bForce = false) {
        CIconStyling::Settings_t settings;
        settings.styles[CIconStyling::StyleSlot_On] = pchStyle;
        settings.bForceUpdate = bForce;
        return CIconStyling(Library(), settings);
    }

    // Returns a value just so that a member can be initialised with it. That makes the call run
    // before the application member is built, which is when Qt picks its platform.
    static bool UseOffscreenPlatform() { return qputenv("QT_QPA_PLATFORM", "offscreen"); }

    bool m_bOffscreen = UseOffscreenPlatform();
    // QGuiApplication keeps a reference to the count and uses the argument array for as long as it
    // lives, so both are members declared before it and are destroyed after it.
    int m_nArgc = 1;
    char m_rchName[8] = "test";
    char* m_rgpchArgv[2] = {m_rchName, nullptr};
    QGuiApplication m_application{m_nArgc, m_rgpchArgv};
    CPrivateFolders m_folders;
    QString m_sIcon = QString::fromStdString(m_folders.TempPath("ready.png"));
};

TEST_F(IconStyling, RestylesIconsOfTheStyledSlotIntoACopyBesideTheFile) {
    const CIconStyling styling = Styling("crimson");
    const QString sStyled = styling.Apply(m_sIcon, k_nReadyIcon);
    EXPECT_EQ(sStyled, QFileInfo(m_sIcon).absolutePath() + "/ready." +
                           CIconStyling::GetStyleHashText("crimson") + ".png");
    const QImage styled(sStyled);
    ASSERT_FALSE(styled.isNull());
    // PNG keeps pixels exactly, so a difference from the grey comes from the styling and not from
    // saving.
    EXPECT_NE(styled.pixel(4, 4), k_plainGrey) << "the copy's pixels are restyled";
    EXPECT_EQ(QImage(m_sIcon).pixel(4, 4), k_plainGrey) << "the icon itself stays";

    for (const int nOffId : {k_nOffIcon, k_nControllerOffPlaceholder})
        EXPECT_EQ(styling.Apply(m_sIcon, nOffId), m_sIcon) << "the off slot has no style";
    // A file that does not exist gives its own path back and no path to a copy.
    EXPECT_EQ(styling.Apply(m_sIcon + ".missing.png", k_nReadyIcon), m_sIcon + ".missing.png");
}

TEST_F(IconStyling, MakesEachCopyOnceUnlessForced) {
    const QString sStyled = Styling("azure").Apply(m_sIcon, k_nReadyIcon);
    // A 2 by 2 picture takes the place of the styled copy under the same name. Its size then tells
    // the cases apart: 2 by 2 means that the file was left alone, 8 by 8 that it was made again
    // from the icon.
    QImage marker(2, 2, QImage::Format_ARGB32);
    marker.fill(Qt::black);
    ASSERT_TRUE(marker.save(sStyled));

    EXPECT_EQ(Styling("azure").Apply(m_sIcon, k_nReadyIcon), sStyled);
    EXPECT_EQ(QImage(sStyled).size(), QSize(2, 2)) << "the earlier copy is kept";
    EXPECT_EQ(Styling("azure", true).Apply(m_sIcon, k_nReadyIcon), sStyled);
    EXPECT_EQ(QImage(sStyled).size(), QSize(8, 8)) << "a forced update writes it again";
}

TEST_F(IconStyling, WithoutTheLibraryOrAValidStyleIconsStayPlain) {
    // An unknown style, an empty one and an absent library all end the same way: the caller gets
    // the icon's own path and can show that file.
    EXPECT_EQ(Styling("no such style").Apply(m_sIcon, k_nReadyIcon), m_sIcon);
    EXPECT_EQ(Styling("").Apply(m_sIcon, k_nReadyIcon), m_sIcon);
    CIconStyling::Settings_t settings;
    settings.styles[CIconStyling::StyleSlot_On] = "crimson";
    EXPECT_EQ(CIconStyling(std::nullopt, settings).Apply(m_sIcon, k_nReadyIcon), m_sIcon);
}

} // namespace
