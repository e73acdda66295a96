// Which texts the status alert shows for a device's condition, and the code beside them.

#include "statuspanel/window/statusalert/quarnstatusalertlabel.h"
#include "statuspanel/window/statusalert/statusalertkeys.h"
#include "statuspanel/window/statusalert/statusalerttexts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// One row: the condition's numbers and the init error's name, whether that name has a translated
// header, and the keys and code expected of them. The keys stand in the order header, description,
// action.
struct AlertCase_t {
    int32_t nStatusError;
    int32_t nInitError;
    const char* pchInitName;
    bool bInitHeaderTranslated;
    StatusAlertKeys_t expectedKeys;
    const char* pchExpectedCode;
};

// The names that no row varies are plain markers, so an expected key such as "ChaperoneName" tells
// which field it was taken from. Chaperone state 200 and event 10008 are present in each row, but
// show in the code only where the status error picks them.
StatusAlertCondition_t Condition(const AlertCase_t& c) {
    return {.nStatusError = c.nStatusError,
            .nInitError = c.nInitError,
            .nChaperoneState = 200,
            .nFarspireEvent = 10008,
            .sStatusErrorName = "StatusName",
            .sInitErrorName = c.pchInitName,
            .sChaperoneStateName = "ChaperoneName",
            .sFarspireEventName = "FarspireName"};
}

TEST(StatusAlertKeys, FollowTheDevicesCondition) {
    // Failure 301 keeps a description of its own but shares the header and the action of this
    // general entry.
    const char* pchIpc = "VRInitError_IPC_Failed";
    // The status error decides which name and number are used: -401 gives "(C200)" from the
    // chaperone state, -601 the event's number, -701 no code. Under -201, init error 405 supplies
    // the keys only if its header is translated, though its number is shown either way; 436
    // supplies them even without a translation. Under -203, init error 12 is ignored.
    const AlertCase_t cases[] = {
        {-101,
         301,
         "VRInitError_IPC_ConnectFailed",
         false,
         {pchIpc, "VRInitError_IPC_ConnectFailed", pchIpc},
         "(301)"},
        {-101,
         108,
         "VRInitError_Init_HmdNotFound",
         false,
         {"VRInitError_Init_HmdNotFound", "VRInitError_Init_HmdNotFound",
          "VRInitError_Init_HmdNotFound"},
         "(108)"},
        {-701,
         0,
         "VRInitError_None",
         false,
         {"LumetraServiceNeedsInstallation", "LumetraServiceNeedsInstallation",
          "LumetraServiceNeedsInstallation"},
         ""},
        {-401,
         0,
         "VRInitError_None",
         false,
         {"ChaperoneName", "ChaperoneName", "ChaperoneName"},
         "(C200)"},
        {-601,
         0,
         "VRInitError_None",
         false,
         {"FarspireName", "FarspireName", "FarspireName"},
         "(10008)"},
        {-201,
         436,
         "VRInitError_Compositor_Unavailable",
         false,
         {"VRInitError_Compositor_Unavailable", "VRInitError_Compositor_Unavailable",
          "VRInitError_Compositor_Unavailable"},
         "(436)"},
        {-201, 0, "VRInitError_None", true, {"StatusName", "StatusName", "StatusName"}, "(-201)"},
        {-201,
         405,
         "VRInitError_Compositor_UnableToCreateDevice",
         true,
         {"VRInitError_Compositor_UnableToCreateDevice",
          "VRInitError_Compositor_UnableToCreateDevice",
          "VRInitError_Compositor_UnableToCreateDevice"},
         "(405)"},
        {-201,
         405,
         "VRInitError_Compositor_UnableToCreateDevice",
         false,
         {"StatusName", "StatusName", "StatusName"},
         "(405)"},
        {-203, 0, "VRInitError_None", false, {"StatusName", "StatusName", "StatusName"}, "(-203)"},
        {-203,
         12,
         "VRInitError_Other",
         false,
         {"StatusName", "StatusName", "StatusName"},
         "(-203)"},
        {-501, 0, "VRInitError_None", false, {"StatusName", "StatusName", "StatusName"}, "(-501)"},
    };
    for (const AlertCase_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nStatusError << "/" << c.nInitError);
        const StatusAlertCondition_t condition = Condition(c);
        // Plays the lookup of translated headers: it knows this row's init name, or no name at all
        // when the row says that it is untranslated.
        const auto hasHeader = [&](const QString& sKey) {
            return c.bInitHeaderTranslated && sKey == c.pchInitName;
        };
        EXPECT_EQ(ChooseStatusAlertKeys(condition, hasHeader), c.expectedKeys);
        EXPECT_EQ(FormatStatusAlertErrorCode(condition), c.pchExpectedCode);
    }
}

TEST(StatusAlertKeys, AHeaderWithoutInitErrorMakesNoEntry) {
    const StatusAlertCondition_t noError{.nStatusError = -101,
                                         .sInitErrorName = "VRInitError_None"};
    // Status -101 takes the init error's name even when that name says there is no error, so the
    // key has to be recognised as invalid afterwards.
    EXPECT_TRUE(IsInvalidStatusAlertKey(ChooseStatusAlertKeys(noError, {}).sHeader));
    // The match ignores case and allows more text after the name.
    EXPECT_TRUE(IsInvalidStatusAlertKey("vrIniterror_NONE_x"));
    EXPECT_FALSE(IsInvalidStatusAlertKey("VRInitError_IPC_Failed"));
}

/// Texts of the test's own, in the entry's context.
class CTableTranslator : public QTranslator {
public:
    explicit CTableTranslator(QHash<QString, QString> texts) : m_texts(std::move(texts)) {}
    // A QTranslator that has loaded no file calls itself empty; this one has its texts from the
    // table.
    bool isEmpty() const override { return false; }
    QString translate(const char* pchContext, const char* pchSource, const char*,
                      int) const override {
        // A key that the table lacks gives a null string, on which Qt falls back to the source
        // text. That is how a missing text comes to show its token.
        return qstrcmp(pchContext, k_pchStatusAlertContext) == 0
                   ? m_texts.value(QString::fromUtf8(pchSource))
                   : QString();
    }

private:
    QHash<QString, QString> m_texts;
};

TEST(StatusAlertTexts, ShowTokensForMissingTextsAndAFirstActionOnlyWhenWhole) {
    // Qt refers to the argument count and array for as long as the application lives, so they are
    // declared before it.
    int nArgc = 1;
    char rchName[] = "test";
    char* rgpchArgv[] = {rchName, nullptr};
    QCoreApplication application(nArgc, rgpchArgv);
    CTableTranslator translator({{"Known_Header", "Known header"},
                                 {"Known_Action", "Fix it"},
                                 {"Known_ActionURL", "statuspanel://fix"},
                                 {"Known_FirstAction", "First"},
                                 {"Known_FirstActionURL", "statuspanel://first"},
                                 {"Half_FirstAction", "First"}});
    // Qt takes no ownership: the translator has to live until it is removed below.
    QCoreApplication::installTranslator(&translator);

    const StatusAlertTexts_t known = LookUpStatusAlertTexts({"Known", "Unknown", "Known"});
    EXPECT_EQ(known.sHeader, "Known header");
    EXPECT_EQ(known.sDescription, "Unknown_Description") << "a missing text shows its token";
    EXPECT_EQ(known.action, (StatusAlertTexts_t::Link_t{"Fix it", "statuspanel://fix"}));
    ASSERT_TRUE(known.firstAction);
    EXPECT_EQ(known.firstAction->sUrl, "statuspanel://first");

    const StatusAlertTexts_t half = LookUpStatusAlertTexts({"Half", "Half", "Half"});
    EXPECT_FALSE(half.firstAction) << "a first action without its address is none";
    // The main action is given even when both of its texts are missing, unlike the first action.
    EXPECT_EQ(half.action, (StatusAlertTexts_t::Link_t{"Half_Action", "Half_ActionURL"}));

    EXPECT_TRUE(HasStatusAlertHeaderText("Known"));
    EXPECT_FALSE(HasStatusAlertHeaderText("Half"));
    QCoreApplication::removeTranslator(&translator);
}

TEST(StatusAlertLinks, ShowTheirTextAndUrlAsTheyAreInTheLinkColour) {
    int nArgc = 1;
    char rchName[] = "test";
    char* rgpchArgv[] = {rchName, nullptr};
    // Qt picks its platform while the application is constructed, so this has to come first; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(nArgc, rgpchArgv);
    CQQuarnStatusAlertLabel label(nullptr);
    label.setProperty("link_color", QColor(10, 20, 200));
    // Unescaped, the text would be drawn bold, and the ' in the address would end the
    // single-quoted href and begin another attribute.
    label.SetLink("<b>Fix</b>", "x' onclick='y");
    EXPECT_EQ(label.text(), "<a style ='color: rgb(10,20,200);' href='x&#39; onclick=&#39;y'>"
                            "&lt;b&gt;Fix&lt;/b&gt;</a>");
    // With this set, Qt opens a clicked link itself, without a slot on linkActivated.
    EXPECT_TRUE(label.openExternalLinks());
}

} // namespace
