#pragma once

#include "statuspanel/kit/vrwindow.h"

class QTabWidget;

/// The window of a wizard: one tab for each page, its tab bar hidden.
class CQVRWizardDialog : public CQVRWindow {
    Q_OBJECT
public:
    explicit CQVRWizardDialog(QWidget* pParent = nullptr);

    QTabWidget* Pages() const { return m_pPages; }

private:
    QTabWidget* m_pPages;
};
