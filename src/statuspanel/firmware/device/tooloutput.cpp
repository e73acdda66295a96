/*
 * Turns the update tools' text into log lines and values, and builds what is needed to run them.
 * The text functions keep no state: the caller hands in what was logged last. The tool lookup
 * climbs from the program's folder to a "tools" folder, and then accepts an executable below it or
 * nothing.
 */
#include "statuspanel/firmware/device/tooloutput.h"

#include "os/names.h"
#include "vrcore/files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString k_sRetryNotice = QStringLiteral("Device status: Offline, retrying...\n");

bool ConsistsOnlyOf(const QString& sText, QChar ch) {
    return !sText.isEmpty() && sText.count(ch) == sText.size();
}

} // namespace

QString CleanToolOutput(const QString& sChunk, const QString& sLastLogged) {
    // Read before the trimming, which removes the newline as well.
    const bool bEndsLine = sChunk.endsWith(QLatin1Char('\n'));
    QString sClean = sChunk.trimmed();
    if (ConsistsOnlyOf(sClean, QLatin1Char('.')) || ConsistsOnlyOf(sClean, QLatin1Char('v')))
        sClean.clear();
    if (!sClean.isEmpty() && bEndsLine)
        sClean += QLatin1Char('\n');
    // Both comparisons come after the newline is put back, so the notice is dropped when its chunk
    // ended the line, and a repeat must match in its newline too.
    if (sClean == k_sRetryNotice || sClean == sLastLogged)
        sClean.clear();
    return sClean;
}

// Up to eight digits fit 32 bits, and the word boundary rejects a longer number instead of cutting
// it. Of several matching lines the first counts.
std::optional<uint64_t> ParseSentrelHardwareRevision(const QString& sOutput) {
    // Hexadecimal digits: a revision such as 2214310A holds letters.
    static const QRegularExpression s_revision(
        QStringLiteral("^\\s*Hardware revision:\\s*(?<HWID>[0-9A-Fa-f]{1,8})\\b"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = s_revision.match(sOutput);
    if (!match.hasMatch())
        return std::nullopt;
    bool bValid = false;
    const uint64_t ulId = match.captured(QStringLiteral("HWID")).toULongLong(&bValid, 16);
    if (!bValid)
        return std::nullopt;
    return ulId;
}

// There is no quoting, so an argument with a blank inside cannot be written in a template.
// BuildSentrelArguments therefore adds the serial and the file as arguments of their own.
QStringList SplitToolArguments(const QString& sTemplate) {
    return sTemplate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList BuildSentrelArguments(bool bMultiUpdate, bool bRecovery, const QString& sSerial,
                                  const QString& sTemplate, const QString& sFile) {
    QStringList arguments;
    if (bMultiUpdate)
        arguments << QStringLiteral("-x");
    if (bRecovery)
        arguments << QStringLiteral("-V");
    else
        arguments << QStringLiteral("-s") << sSerial;
    return arguments << SplitToolArguments(sTemplate) << sFile;
}

QString FindFirmwareToolsFolder() {
    QDir folder(QFileInfo(QString::fromStdString(GetExecutablePath())).absolutePath());
    // The program's own folder is looked at first; cdUp fails at the root and ends the climb.
    do {
        if (folder.exists(QStringLiteral("tools")))
            return folder.absoluteFilePath(QStringLiteral("tools"));
    } while (folder.cdUp());
    return {};
}

QString FindFirmwareTool(const QString& sToolsRelativePath) {
    const QString sToolsFolder = FindFirmwareToolsFolder();
    if (sToolsFolder.isEmpty())
        return {};
    const std::string sPath = os::MapPlatformName(sToolsRelativePath.toStdString());
    const QString sTool =
        QDir::cleanPath(sToolsFolder + QLatin1Char('/') + QString::fromStdString(sPath));
    // A file that may not be executed is treated like a missing one.
    return QFileInfo(sTool).isExecutable() ? sTool : QString();
}
