#include "kitapplication.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

using support::KitApplication;

using Tokens = KitApplication;

/// Names that the base-station log prints for the requests it refuses or carries out.
bool IsBaseStationOperationName(const QString& sText) {
    static const QRegularExpression k_operation(
        QStringLiteral(R"re(^(BaseStation_[A-Za-z]+|BS[12]_[A-Za-z]+|OnWorker_[A-Za-z_0-9]+)$)re"));
    return k_operation.match(sText).hasMatch();
}

/// Names of the code's own that are never shown: the types that queued signals carry, the radio's
/// error names that its log prints, the exports that libraries are bound by, the runtime's error
/// names, the placeholder K of composed token families, and object names that the style sheet
/// addresses.
bool IsNameOfTheCode(const QString& sText) {
    static const QRegularExpression k_name(QStringLiteral(
        R"re(^([A-Z][A-Za-z0-9]*_t|BaseStationWireless_[A-Za-z_]+|[A-Za-z]+_Get[A-Za-z]+Interface|VRInitError_[A-Za-z_0-9]+|K_[A-Za-z]+|TextContent_Recovery)$)re"));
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
            if (sToken.toUpper() != sToken && !IsBaseStationOperationName(sToken) &&
                !IsNameOfTheCode(sToken) && !tokens.contains(sToken))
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
