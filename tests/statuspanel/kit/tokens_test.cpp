#include "kitapplication.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

using support::KitApplication;

using Tokens = KitApplication;

/// Literals of the token form that are the system's own names, not texts: the base-station
/// log's operation names, error and type names that logs and meta-types spell, exports, and
/// the placeholder K of the composed token families.
bool IsOwnName(const QString& sText) {
    static const QRegularExpression k_name(QStringLiteral(
        R"re(^(BaseStation_[A-Za-z]+|BS[12]_[A-Za-z]+|OnWorker_[A-Za-z_0-9]+|)re"
        R"re(BaseStationWireless_[A-Za-z_]+|VRInitError_[A-Za-z_0-9]+|[A-Za-z]+_t|)re"
        R"re([A-Za-z]+_Get[A-Za-z]+Interface|K_[A-Za-z]+)$)re"));
    return k_name.match(sText).hasMatch();
}

/// Every text literal of the status app's sources that has the form of a token:
/// "Word_Word..." starting with a capital.
QStringList CollectTokens() {
    static const QRegularExpression k_literal(
        QStringLiteral(R"re("([A-Z][A-Za-z0-9]*_[A-Za-z0-9_]+)")re"));
    QStringList tokens;
    QDirIterator it(QStringLiteral(STATUSPANEL_SOURCES), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        const QString sSource = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : k_literal.globalMatch(sSource)) {
            const QString sToken = match.captured(1);
            // Names of the system's own: environment variables, error codes.
            if (sToken.toUpper() != sToken && !IsOwnName(sToken) && !tokens.contains(sToken))
                tokens.push_back(sToken);
        }
    }
    return tokens;
}

TEST_F(Tokens, EveryTokenOfTheSourcesHasAnEnglishText) {
    const QStringList tokens = CollectTokens();
    ASSERT_GT(tokens.size(), 20) << "the sources were not found";
    for (const QString& sToken : tokens) {
        const QByteArray token = sToken.toLatin1();
        EXPECT_FALSE(Translator().translate("CQVRWindow", token.constData()).isEmpty())
            << token.constData();
    }
}

} // namespace
