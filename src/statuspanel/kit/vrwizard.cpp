/*
 * Runs a dialog whose tabs are the states, each tab's text being its state's name. A button click
 * looks up the current page's action, which is tried first as a slot and then as a state.
 * GotoState runs the old page's leave hook, switches the page and title, and runs the new page's
 * enter hook. The dialog is held through a QPointer, so most methods test it for null before use.
 */
#include "statuspanel/kit/vrwizard.h"

#include "statuspanel/kit/vrwizarddialog.h"
#include "vrcore/log.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QTabWidget>

CQVRWizard::CQVRWizard(QWidget* pParent) : QWidget(pParent) {
    // Polishing applies the style sheet's width and height, which FixDialogSize needs below.
    ensurePolished();
    m_pDialog = new CQVRWizardDialog;
    FixDialogSize();
}

CQVRWizard::~CQVRWizard() {
    // The dialog has no parent to delete it; deleteLater waits until control is back in the event
    // loop.
    if (m_pDialog)
        m_pDialog->deleteLater();
}

void CQVRWizard::FixDialogSize() {
    if (m_pDialog)
        m_pDialog->setFixedSize(m_nWidth, m_nHeight);
}

void CQVRWizard::AddPage(CQVRWizardPage::Description_t description) {
    // The name is copied first, since the description is moved into the page in the next
    // statement.
    const QString sState = description.sStateName;
    m_pDialog->Pages()->addTab(new CQVRWizardPage(std::move(description), this), sState);
}

CQVRWizardPage* CQVRWizard::FindPage(const QString& sState) const {
    if (!m_pDialog)
        return nullptr;
    QTabWidget* pPages = m_pDialog->Pages();
    for (int nPage = 0; nPage < pPages->count(); ++nPage) {
        // Of two pages with the same state name, the one added first is found.
        if (pPages->tabText(nPage) == sState)
            return qobject_cast<CQVRWizardPage*>(pPages->widget(nPage));
    }
    return nullptr;
}

CQVRWizardPage* CQVRWizard::CurrentPage() const {
    return FindPage(m_sCurrentState);
}

bool CQVRWizard::InvokeSlot(const QString& sAction) {
    if (sAction.isEmpty())
        return false;
    const QByteArray signature = sAction.toLatin1();
    // The action must be a full signature such as "OnCancel()"; without the parentheses it matches
    // no method. Going through the virtual metaObject() finds the slots of subclasses too.
    const int nIndex = metaObject()->indexOfMethod(signature.constData());
    // -1 means no match, and index 0 is a method of QObject's own, not an action.
    if (nIndex < 1)
        return false;
    // The direct call finishes the slot before returning, so a leave hook is done before the page
    // changes.
    metaObject()->method(nIndex).invoke(this, Qt::DirectConnection);
    return true;
}

void CQVRWizard::RunAction(const QString& sAction) {
    if (!m_pDialog || sAction.isEmpty())
        return;
    if (!InvokeSlot(sAction))
        GotoState(sAction);
}

bool CQVRWizard::GotoState(const QString& sState) {
    if (!m_pDialog)
        return false;
    // The target is looked up before anything changes, so an unknown state leaves the current page
    // as it was.
    CQVRWizardPage* pTarget = FindPage(sState);
    if (!pTarget) {
        LogInfo("[Wizard] Can not transition to state %s: not found.\n", qPrintable(sState));
        return false;
    }
    LogInfo("[Wizard] Transition to state %s from %s\n", qPrintable(sState),
            qPrintable(m_sCurrentState));
    // On the first transition there is normally no current page, and so no leave hook.
    if (CQVRWizardPage* pCurrent = CurrentPage()) {
        pCurrent->StopBusyAnimation();
        InvokeSlot(pCurrent->Description().sLeaveAction);
    }
    const QString& sTitleToken = pTarget->Description().sTitleToken;
    const QByteArray titleToken = sTitleToken.toLatin1();
    m_pDialog->SetTitle(sTitleToken.isEmpty()
                            ? m_sDefaultTitle
                            : QCoreApplication::translate("CQVRWizard", titleToken.constData()));
    m_pDialog->Pages()->setCurrentWidget(pTarget);
    // Set before the enter hook runs, so that a hook which calls GotoState itself leaves from the
    // new page.
    m_sCurrentState = sState;
    pTarget->StartBusyAnimation();
    // Enter and leave hooks name slots only, never states.
    InvokeSlot(pTarget->Description().sEnterAction);
    return true;
}

void CQVRWizard::Start(Qt::WindowModality eModality) {
    LogInfo("[Wizard] Start with %s (Modality: %d)\n", qPrintable(m_sStartState),
            static_cast<int>(eModality));
    if (!m_pDialog) {
        LogInfo("[Wizard] WizardDialog not available.\n");
        return;
    }
    // The start page and its enter hook come before show(), so the dialog first appears with its
    // page in place.
    if (!GotoState(m_sStartState)) {
        LogInfo("[Wizard] Start state %s not available.\n", qPrintable(m_sStartState));
        return;
    }
    m_pDialog->setWindowModality(eModality);
    m_pDialog->show();
    m_pDialog->raise();
    m_pDialog->activateWindow();
    // Start does not return until the dialog is closed.
    m_pDialog->exec();
}

void CQVRWizard::OnCancel() {
    if (m_pDialog)
        m_pDialog->close();
}

void CQVRWizard::OnDone() {
    if (m_pDialog)
        m_pDialog->close();
}

void CQVRWizard::OnLeftButtonClicked() {
    if (CQVRWizardPage* pPage = CurrentPage())
        RunAction(pPage->Description().sLeftButtonAction);
}

void CQVRWizard::OnRightButtonClicked() {
    if (CQVRWizardPage* pPage = CurrentPage())
        RunAction(pPage->Description().sRightButtonAction);
}

// A page that names this slot gets an action that is found and does nothing, where an unknown name
// would be looked up as a state and logged.
void CQVRWizard::NoAction() {}
