/*
 * Checks how token files are read and which text wins when two languages are loaded. Each test
 * writes small files into private folders, loads them into a translator of its own and looks
 * tokens up directly. The last test goes through Qt's translation call instead, and so depends on
 * the translator that the shared application has installed.
 */
#include "kitapplication.h"

#include "support/privatefolders.h"

#include <QCoreApplication>

namespace {

using support::KitApplication;
using ETable = CQVRTranslator::ETable;

QString Lookup(const CQVRTranslator& translator, const char* pchToken) {
    return translator.translate("CQVRWindow", pchToken);
}

class TokenFiles : public KitApplication {
protected:
    // Returns the path of the new file so that a load call can take it directly. The content is a
    // view with a length, so it may contain zero bytes.
    std::string Write(const char* pchName, std::string_view svContent) {
        const std::string sPath = m_folders.TempPath(pchName);
        support::WriteFile(sPath, svContent);
        return sPath;
    }
    support::CPrivateFolders m_folders;
};

TEST_F(TokenFiles, TheChosenLanguageComesFirstThenEnglishThenNothing) {
    CQVRTranslator translator;
    ASSERT_TRUE(translator.LoadFallbackTokens(QString::fromStdString(Write("en.txt", R"("lang"
{
	"Language"	"English"
	"Tokens"
	{
		"Both"	"English both"
		"EnglishOnly"	"Only in English"
		"EmptyInGerman"	"English text"
	}
}
)"))));
    // This file has none of the English one's outer structure, so lines with a quoted token and
    // text are enough to load.
    ASSERT_TRUE(translator.LoadPrimaryTokens(QString::fromStdString(Write("de.txt", R"(
		"Both"	"Deutsch beide"
		"EmptyInGerman"	""
		"Escaped"	"Say \"hi\""
		"TwoLines"	"one\ntwo"
		"Blank"	" "
		"Umlaut"	"Grüße"
{ "Braced"	"never" }
		"Later"	"first"
		"Later"	"second"
)"))));
    struct Case_t {
        const char* pchToken;
        QString sExpected;
    };
    // A token that is present with an empty text hides the English one: EmptyInGerman gives
    // nothing, not "English text". Of two lines for the same token the later one wins. An expected
    // QString() equals an empty string as well as a null one.
    const Case_t k_cases[] = {
        {"Both", QStringLiteral("Deutsch beide")},
        {"EnglishOnly", QStringLiteral("Only in English")},
        {"Nowhere", QString()},
        {"EmptyInGerman", QString()}, // the caller shows the token
        {"Escaped", QString()},       // a quote in the text spoils the line
        {"TwoLines", QStringLiteral("one\ntwo")},
        {"Blank", QStringLiteral(" ")}, // one blank hides a label, so it stays
        {"Umlaut", QString::fromUtf8("Grüße")},
        {"Braced", QString()}, // a line that starts with a brace is skipped
        {"Later", QStringLiteral("second")},
    };
    for (const Case_t& test : k_cases)
        EXPECT_EQ(Lookup(translator, test.pchToken), test.sExpected) << test.pchToken;
}

TEST_F(TokenFiles, AByteOrderMarkChoosesTheEncoding) {
    const QString sLine = QString::fromUtf8("\"Word\"\t\"Слово ✓\"\n");
    // The bytes ff fe mark little-endian UTF-16, so each unit is written with its low byte first:
    // the letter U+0421 becomes 21 04.
    QByteArray utf16("\xff\xfe", 2);
    for (const char16_t ch : sLine.toStdU16String()) {
        utf16.append(static_cast<char>(ch & 0xff));
        utf16.append(static_cast<char>(ch >> 8));
    }
    CQVRTranslator translator;
    // The size is passed along because the encoded text contains zero bytes. The opening quote is
    // 22 00, where a plain C string would end.
    ASSERT_TRUE(translator.LoadPrimaryTokens(
        QString::fromStdString(Write("utf16.txt", {utf16.constData(), size_t(utf16.size())}))));
    EXPECT_EQ(Lookup(translator, "Word"), QString::fromUtf8("Слово ✓"));
}

TEST_F(TokenFiles, AMissingFileFailsAndKeepsWhatWasLoaded) {
    CQVRTranslator translator;
    ASSERT_TRUE(
        translator.LoadPrimaryTokens(QString::fromStdString(Write("a.txt", "\"A\"\t\"a\"\n"))));
    // A failed load must leave the table as it was, whether the file is missing from a folder or
    // from a search path, so the token loaded first is looked up after both.
    EXPECT_FALSE(
        translator.LoadPrimaryTokens(QString::fromStdString(m_folders.TempPath("none.txt"))));
    EXPECT_FALSE(translator.LoadPrimaryTokens(QStringLiteral("translations:no_such_file.txt")));
    EXPECT_EQ(Lookup(translator, "A"), QStringLiteral("a"));
}

TEST_F(TokenFiles, QtsTranslationCallShowsTheTokenThatHasNoText) {
    EXPECT_EQ(QCoreApplication::translate("CQVRWindow", "MessageBox_OK"), QStringLiteral("OK"));
    // Qt shows the source text when its translators return a null string, so a missing token stays
    // visible under its own name.
    EXPECT_EQ(QCoreApplication::translate("CQVRWindow", "No_Such_Token"),
              QStringLiteral("No_Such_Token"));
}

} // namespace
