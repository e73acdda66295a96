/*
 * Builds a window 500 pixels high around a tab widget whose tab bar is hidden, so a user has no
 * tabs to click and callers switch pages through `Pages()`.
 */
#include "statuspanel/kit/vrwizarddialog.h"

#include <QBoxLayout>
#include <QTabBar>
#include <QTabWidget>

namespace {
constexpr int k_nMinimumHeight = 100;
constexpr int k_nHeight = 500;
} // namespace

CQVRWizardDialog::CQVRWizardDialog(QWidget* pParent) : CQVRWindow(pParent) {
    m_pPages = new QTabWidget(ContentWidget());
    m_pPages->setDocumentMode(true);
    m_pPages->tabBar()->hide();
    auto* pLayout = new QVBoxLayout(ContentWidget());
    pLayout->addWidget(m_pPages);
    setMinimumHeight(k_nMinimumHeight);
    setFixedHeight(k_nHeight);
}
