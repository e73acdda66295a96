#pragma once

#include <QString>
#include <QUrl>

class QLabel;

/// Whether a link of a diagnostics text may go to the desktop's handler: web pages and the status
/// app's own commands only, never a file or a program.
bool IsOpenableDiagnosticsLink(const QUrl& url);

/// Opens the link in the desktop's handler when it may go there; false, with a log line, when
/// refused.
bool OpenDiagnosticsLink(const QString& sLink);

/// The label's links go to OpenDiagnosticsLink in place of the desktop's handler.
void RouteDiagnosticsLinks(QLabel* pLabel);
