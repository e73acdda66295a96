#pragma once

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

namespace support {

/// Every token of the status app's token files in the runtime's content folder, whatever the
/// language; read once.
const QSet<QString>& StatusPanelTokens();

/// The texts that the widget and its shown descendants put on screen: window titles, label and
/// button texts (rich text as the words it shows, and each link's target), tool tips and
/// placeholder texts. Hidden widgets show nothing.
QStringList CollectShownTexts(const QWidget& root);

/// Fails for each shown text that is a token of the token files: the translator had no text
/// for it, and the user would read its name.
[[nodiscard]] testing::AssertionResult ShowsNoRawTokens(const QWidget& root);

} // namespace support
