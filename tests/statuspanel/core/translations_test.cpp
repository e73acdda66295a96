/*
 * Checks which text wins when several translation files define the same token. The files are
 * written to a private folder that the "translations:" prefix points to, one translator loads
 * them, and the texts are read back through Qt's own lookup. Each token stands in a different set
 * of files, so each expectation pins another step of the precedence.
 */
#include "statuspanel/core/startupswitches.h"
#include "statuspanel/core/translations.h"
#include "statuspanel/kit/vrtranslator.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

namespace {

// Qt returns the token itself when no translator knows it, so a file that was not loaded fails the
// comparison.
QString Text(const char* pchToken) {
    return QCoreApplication::translate("CQStatusPanelController", pchToken);
}

// The chosen language's files, its override and the general override stand before English.
TEST(Translations, TheChosenLanguageAndItsOverridesComeBeforeEnglish) {
    support::CPrivateFolders folders;
    const std::string sFolder = folders.TempPath("translations/");
    support::WriteFile(sFolder + "statuspanel_english.txt",
                       "\"Title\"\t\"Title\"\n\"OnlyEnglish\"\t\"English\"\n\"Overridden\"\t\"E\"\n"
                       "\"Twice\"\t\"E\"\n");
    support::WriteFile(sFolder + "statuspanel_errors_english.txt", "\"Error_A\"\t\"Error\"\n");
    support::WriteFile(sFolder + "statuspanel_issues_english.txt", "");
    // Has neither "OnlyEnglish" nor "Error_A", which must therefore come from the English files.
    support::WriteFile(sFolder + "statuspanel_german.txt",
                       "\"Title\"\t\"Titel\"\n\"Overridden\"\t\"D\"\n\"Twice\"\t\"D\"\n");
    support::WriteFile(sFolder + "statuspanel_overwrite_german.txt",
                       "\"Overridden\"\t\"Deutsch überschrieben\"\n\"Twice\"\t\"DE\"\n");
    support::WriteFile(sFolder + "statuspanel_overwrite.txt", "\"Twice\"\t\"General\"\n");
    // Replaces earlier folders of this prefix and has to precede LoadTranslations.
    QDir::setSearchPaths("translations", {QString::fromStdString(sFolder)});

    int nArgc = 1;
    char achName[] = "test";
    char* apchArgv[] = {achName, nullptr};
    QCoreApplication application(nArgc, apchArgv);
    CQVRTranslator translator;
    LoadTranslations(translator, CStartupSwitches({"-language", "german"}));

    EXPECT_EQ(Text("Title"), "Titel");
    EXPECT_EQ(Text("OnlyEnglish"), "English");
    EXPECT_EQ(Text("Error_A"), "Error");
    EXPECT_EQ(Text("Overridden"), QString::fromUtf8("Deutsch überschrieben"));
    // Defined as "E", "D", "DE" and "General", in rising precedence.
    EXPECT_EQ(Text("Twice"), "General") << "the general override comes last";
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
