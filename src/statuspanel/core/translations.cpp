/*
 * Loads the token files of the interface language into the translator and then installs it in the
 * application. For each family of texts the chosen language goes to the primary table and English
 * to the fallback table; the overwrite files follow into the primary table.
 */
#include "statuspanel/core/translations.h"

#include "statuspanel/core/startupswitches.h"
#include "statuspanel/kit/vrtranslator.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcore/log.h"

#include <QCoreApplication>

namespace {

/// The file's name in the translations folder, for the log, and whether it loaded.
bool Load(CQVRTranslator& translator, CQVRTranslator::ETable eTable, const QString& sName) {
    return translator.LoadTokenFile(QStringLiteral("translations:") + sName, eTable);
}

void LoadOrLog(CQVRTranslator& translator, CQVRTranslator::ETable eTable, const QString& sName) {
    if (!Load(translator, eTable, sName))
        LogInfo("[Translator] Failed to load %s\n", qPrintable(sName));
}

// Reports success rather than failure, because the overwrite files are optional and their absence
// is no news.
void LoadAndLog(CQVRTranslator& translator, const QString& sName) {
    if (Load(translator, CQVRTranslator::ETable::Primary, sName))
        LogInfo("[Translator] Loaded %s\n", qPrintable(sName));
}

} // namespace

void LoadTranslations(CQVRTranslator& translator, const CStartupSwitches& switches) {
    using ETable = CQVRTranslator::ETable;
    const QString sLanguage =
        QString::fromStdString(switches.GetValue("-language").value_or(GetQuarnUILanguage()));
    // For the language german, the second family loads statuspanel_errors_german.txt as primary
    // and statuspanel_errors_english.txt as fallback. A file that fails to load is logged and the
    // loop goes on.
    for (const char* pchFamily :
         {"statuspanel_", "statuspanel_errors_", "statuspanel_issues_", "statuspanel_status_",
          "statuspanel_basestations_", "statuspanel_firmware_", "statuspanel_diagnostics_"}) {
        const QString sFamily = QString::fromLatin1(pchFamily);
        LoadOrLog(translator, ETable::Primary, sFamily + sLanguage + QStringLiteral(".txt"));
        LoadOrLog(translator, ETable::Fallback, sFamily + QStringLiteral("english.txt"));
    }
    LoadAndLog(translator,
               QStringLiteral("statuspanel_overwrite_") + sLanguage + QStringLiteral(".txt"));
    LoadAndLog(translator, QStringLiteral("statuspanel_overwrite.txt"));
    // Qt doesn't take ownership of the translator, so the caller must keep it alive while it is
    // installed.
    QCoreApplication::installTranslator(&translator);
}
