#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QTranslator>

/// Answers the application's translation calls from token files, the chosen language first and
/// English after it. A token that neither knows is answered with nothing, so that the caller shows
/// the token itself; each such token is logged once.
///
/// A token file holds lines of the form `"Token"  "Text"`. Lines that start with "[english],
/// "lang, "Language, "Tokens, { or } are skipped, and so is any line that the quotes do not cut
/// into exactly five pieces. \n in a text is a line break. Without a byte-order mark a file is
/// UTF-8.
class CQVRTranslator : public QTranslator {
    Q_OBJECT
public:
    enum class ETable { Primary, Fallback };

    explicit CQVRTranslator(QObject* pParent = nullptr);

    /// True when the file could be opened, whatever it holds. The path may use a search prefix
    /// ("translations:statuspanel_english.txt").
    bool LoadTokenFile(const QString& sPath, ETable eTable);
    bool LoadPrimaryTokens(const QString& sPath) { return LoadTokenFile(sPath, ETable::Primary); }
    bool LoadFallbackTokens(const QString& sPath) { return LoadTokenFile(sPath, ETable::Fallback); }

    QString translate(const char* pchContext, const char* pchSourceText,
                      const char* pchDisambiguation = nullptr, int nCount = -1) const override;

    bool isEmpty() const override { return m_primary.isEmpty() && m_fallback.isEmpty(); }

private:
    QHash<QString, QString> m_primary;
    QHash<QString, QString> m_fallback;
    mutable QSet<QString> m_loggedMissing;
};
