/*
 * Reads token files line by line into two hash tables and answers translation calls from them. A
 * lookup tries what QTranslator itself has loaded, then the primary table, then the fallback one.
 * Misses are remembered in a set, which is mutable because translate is const.
 */
#include "statuspanel/kit/vrtranslator.h"

#include "vrcore/log.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <array>

namespace {

// A header such as "Language" "English" also cuts into five pieces, so the piece count alone would
// take it for a token.
constexpr std::array<const char*, 6> k_skippedLinePrefixes{"\"[english]", "\"lang", "\"Language",
                                                           "\"Tokens",    "{",      "}"};

bool IsSkipped(const QString& sLine) {
    for (const char* pchPrefix : k_skippedLinePrefixes) {
        if (sLine.startsWith(QLatin1String(pchPrefix)))
            return true;
    }
    return false;
}

} // namespace

CQVRTranslator::CQVRTranslator(QObject* pParent) : QTranslator(pParent) {}

bool CQVRTranslator::LoadTokenFile(const QString& sPath, ETable eTable) {
    // The canonical path is empty when the file does not exist.
    const QString sCanonical = QFileInfo(sPath).canonicalFilePath();
    if (sCanonical.isEmpty())
        return false;
    QFile file(sCanonical);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;

    QHash<QString, QString>& table = eTable == ETable::Primary ? m_primary : m_fallback;
    // UTF-8 unless a byte-order mark names another encoding.
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream.setAutoDetectUnicode(true);
    QString sLine;
    while (stream.readLineInto(&sLine)) {
        if (IsSkipped(sLine))
            continue;
        const QStringList pieces = sLine.split(QLatin1Char('"'));
        // The line "Yes"  "Ja" gives an empty piece, Yes, the blanks, Ja and an empty piece, so
        // the token is piece 1 and the text piece 3.
        if (pieces.size() != 5)
            continue;
        QString sText = pieces[3];
        sText.replace(QLatin1String("\\n"), QLatin1String("\n"));
        // A repeated token takes the later text; the table is not cleared first, so a second file
        // adds to it.
        table.insert(pieces[1], sText);
    }
    return true;
}

QString CQVRTranslator::translate(const char* pchContext, const char* pchSourceText,
                                  const char* pchDisambiguation, int nCount) const {
    if (QString sBase =
            QTranslator::translate(pchContext, pchSourceText, pchDisambiguation, nCount);
        !sBase.isEmpty())
        return sBase;
    const QString sToken = QString::fromLatin1(pchSourceText);
    // A token's text may be empty on purpose: a status alert without a first action has one.
    if (const auto it = m_primary.constFind(sToken); it != m_primary.constEnd())
        return *it;
    if (const auto it = m_fallback.constFind(sToken); it != m_fallback.constEnd())
        return *it;
    // Qt asks for its own texts too, under the names of its classes; those it has itself.
    const bool bQtsOwn = pchContext && pchContext[0] == 'Q';
    if (!bQtsOwn && !m_loggedMissing.contains(sToken)) {
        m_loggedMissing.insert(sToken);
        LogInfo("[Translator] No text for token %s\n", pchSourceText);
    }
    // A null string tells Qt that this translator has no answer.
    return {};
}
