#pragma once

#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrtranslator.h"
#include "statuspanel/runtime/statuspanelapp.h"

#include <QDir>

namespace support {

/// The status app's process with its content as the app sets it up: the runtime's icons, English
/// texts and the desktop's style sheet.
class StatusWindowContent : public StatusPanelSystem {
protected:
    void SetUp() override {
        Application();
        const QString sContent = QString::fromStdString(RuntimePath("content/statuspanel/"));
        for (const char* pchPrefix : {"icons", "translations", "stylesheets"})
            QDir::setSearchPaths(QString::fromLatin1(pchPrefix), {sContent + pchPrefix});
        for (const char* pchFile :
             {"statuspanel_english.txt", "statuspanel_errors_english.txt",
              "statuspanel_issues_english.txt", "statuspanel_status_english.txt"})
            ASSERT_TRUE(m_translator.LoadPrimaryTokens(QStringLiteral("translations:") + pchFile));
        QCoreApplication::installTranslator(&m_translator);
        qApp->setStyleSheet(GetDesktopStylesheet(true));
    }
    void TearDown() override { QCoreApplication::removeTranslator(&m_translator); }

    CQVRTranslator m_translator;
};

} // namespace support
