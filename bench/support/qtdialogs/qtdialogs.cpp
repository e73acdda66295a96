// Nobody answers a bench's dialogs: a modal dialog, which waits for a person, has met an error
// that the figure should report. The filter hears every window that shows; a dialog's text becomes
// the figure's failure, and the dialog is closed as its Escape key would close it, so that the
// call that opened it returns and the figure's body reaches its next wait.

#include "support/qtdialogs/qtdialogs.h"

#include "support/figure.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <string>

namespace {

constexpr char k_szMeasuredWindow[] = "benchMeasuredWindow";

/// What the dialog says: a message box's text and its details, or the title and the labels of
/// another dialog.
QString TextOf(QDialog& dialog) {
    if (auto* pMessage = qobject_cast<QMessageBox*>(&dialog)) {
        QString sText = pMessage->text().trimmed();
        if (!pMessage->informativeText().isEmpty())
            sText += " " + pMessage->informativeText().trimmed();
        return sText;
    }
    QString sText = dialog.windowTitle();
    for (const QLabel* pLabel : dialog.findChildren<QLabel*>()) {
        if (!pLabel->text().isEmpty())
            sText += (sText.isEmpty() ? "" : ": ") + pLabel->text().trimmed();
    }
    return sText;
}

class CDialogsAsErrors : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        auto* pDialog = qobject_cast<QDialog*>(pWatched);
        // A dialog that blocks the rest of the program until it is answered, as exec() and
        // open() show one; a window made of a dialog class and shown beside the others is not.
        if (pEvent->type() == QEvent::Show && pDialog && pDialog->isWindow() &&
            pDialog->isModal() && !pDialog->property(k_szMeasuredWindow).toBool()) {
            bench::FailFigure("a dialog waited for a person: \"" +
                              TextOf(*pDialog).simplified().toStdString() + "\"");
            // Its own event loop, which exec() enters after the show, closes it.
            QTimer::singleShot(0, pDialog, [pDialog] { pDialog->reject(); });
        }
        return false;
    }
};

void InstallFilter() {
    qApp->installEventFilter(new CDialogsAsErrors(qApp));
}

} // namespace

void bench::MarkMeasuredWindow(QWidget& window) {
    window.setProperty(k_szMeasuredWindow, true);
}

Q_COREAPP_STARTUP_FUNCTION(InstallFilter)
