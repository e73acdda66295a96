#pragma once

#include <QPushButton>
#include <QString>

/// A push button of the diagnostics windows, styled by its class name; with a URL it opens that
/// link when clicked, as far as a diagnostics link may be opened.
class CQDiagnosticsPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit CQDiagnosticsPushButton(QWidget* pParent = nullptr);

    void SetUrl(const QString& sUrl) { m_sUrl = sUrl; }

public slots:
    void OnClicked(bool bChecked);

private:
    QString m_sUrl;
};
