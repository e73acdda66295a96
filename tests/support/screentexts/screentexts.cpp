/*
 * Finds texts on screen that are still translation tokens instead of words. StatusPanelTokens
 * gathers the known tokens from the translation files, CollectShownTexts gathers what a widget
 * tree shows, and ShowsNoRawTokens compares the two and reports matches as a test result.
 */
#include "screentexts.h"

#include "support/privatefolders.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>

namespace support {
namespace {

/// `"Token"   "Text"`, as the status app's translator reads its files.
QSet<QString> ReadTokens(const QString& sPath) {
    // Captures the first quoted string of a line if white space follows it: "Quit"   "Beenden"
    // gives Quit. Lines that begin otherwise are skipped.
    static const QRegularExpression k_line(QStringLiteral(R"re(^\s*"([^"]+)"\s+")re"));
    QSet<QString> tokens;
    QFile file(sPath);
    // A file that cannot be opened adds no tokens and raises no error here.
    if (!file.open(QIODevice::ReadOnly))
        return tokens;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = k_line.match(QString::fromUtf8(line));
        if (match.hasMatch())
            tokens.insert(match.captured(1));
    }
    return tokens;
}

/// The words that a label's text shows, and the targets of its links, which a hover shows.
void AppendLabelTexts(const QLabel& label, QStringList& texts) {
    const QString sText = label.text();
    if (label.textFormat() == Qt::PlainText || !Qt::mightBeRichText(sText)) {
        texts.push_back(sText);
        return;
    }
    // Without the markup, a token inside tags stands alone and can match: <b>Token</b> becomes
    // Token.
    texts.push_back(QTextDocumentFragment::fromHtml(sText).toPlainText());
    static const QRegularExpression k_href(QStringLiteral(R"re(href\s*=\s*['"]([^'"]*)['"])re"));
    for (const QRegularExpressionMatch& match : k_href.globalMatch(sText))
        texts.push_back(match.captured(1));
}

// May add empty strings, which CollectShownTexts removes. A title counts only for a window, and a
// line edit gives its placeholder, not what was typed.
void AppendTexts(const QWidget& widget, QStringList& texts) {
    if (widget.isWindow())
        texts.push_back(widget.windowTitle());
    texts.push_back(widget.toolTip());
    if (const auto* pLabel = qobject_cast<const QLabel*>(&widget))
        AppendLabelTexts(*pLabel, texts);
    else if (const auto* pButton = qobject_cast<const QAbstractButton*>(&widget))
        texts.push_back(pButton->text());
    else if (const auto* pEdit = qobject_cast<const QLineEdit*>(&widget))
        texts.push_back(pEdit->placeholderText());
}

} // namespace

const QSet<QString>& StatusPanelTokens() {
    // Read once, at the first call, so later changes to the files go unnoticed. Subfolders are not
    // searched.
    static const QSet<QString> tokens = [] {
        QSet<QString> all;
        const QDir folder(QString::fromStdString(RuntimePath("content/statuspanel/translations")));
        for (const QString& sName : folder.entryList({"*.txt"}, QDir::Files))
            all.unite(ReadTokens(folder.filePath(sName)));
        return all;
    }();
    return tokens;
}

QStringList CollectShownTexts(const QWidget& root) {
    QStringList texts;
    if (!root.isVisible())
        return texts;
    AppendTexts(root, texts);
    for (const QWidget* pChild : root.findChildren<QWidget*>()) {
        // Visible relative to the root: a child inside a hidden panel is left out even if it was
        // not hidden itself.
        if (pChild->isVisibleTo(&root))
            AppendTexts(*pChild, texts);
    }
    texts.removeAll(QString());
    return texts;
}

testing::AssertionResult ShowsNoRawTokens(const QWidget& root) {
    const QSet<QString>& tokens = StatusPanelTokens();
    // Without tokens nothing could match, and the check would pass without having tested anything.
    if (tokens.isEmpty())
        return testing::AssertionFailure() << "no token files in the runtime's content folder";
    QStringList raw;
    for (const QString& sText : CollectShownTexts(root)) {
        // Only a text that is a token as a whole counts, apart from white space around it; a token
        // within a sentence is not found. A root that is not visible yields no texts and passes,
        // so it has to be shown first.
        if (tokens.contains(sText.trimmed()))
            raw.push_back(sText);
    }
    if (raw.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "shown as raw tokens: " << raw.join(QStringLiteral(", ")).toStdString();
}

} // namespace support
