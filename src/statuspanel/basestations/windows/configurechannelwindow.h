#pragma once

#include "statuspanel/kit/vrwindow.h"

#include <QPixmap>
#include <QString>

#include <array>

class CQBaseStationConfigurationWindow;
class CQChannelWidget;
class CQDiagnosticsHeaderLabel;
class CQMessageBoxPushButton;
class QLabel;
class QVBoxLayout;

/// The channel chooser: the 16 channels in two rows, the ones other stations use marked and
/// named in their tool tips, a warning when the chosen one is in use. Apply hands the choice to
/// the configuration window that opened it; it reads that window's stations once, as they were.
class CQConfigureChannelWindow : public CQVRWindow {
    Q_OBJECT
public:
    CQConfigureChannelWindow(CQBaseStationConfigurationWindow* pConfigurationWindow,
                             const QString& sTargetName);

    QSize sizeHint() const override;
    const std::array<CQChannelWidget*, 16>& GetChannelWidgets() const { return m_channels; }

signals:
    void SIG_ApplyChannel(const QString& strTarget, int nNewChannel);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void OnChannelSelected(int nChannel);
    void OnCancel();
    void OnApply();

private:
    void ShowStatusForChannel(int nChannel);

    CQBaseStationConfigurationWindow* m_pConfigurationWindow;
    QString m_sTargetName;
    QVBoxLayout* m_pMainLayout = nullptr;
    QPixmap m_warning;
    QPixmap m_greenCheck;
    QLabel* m_pStatusIcon = nullptr;
    CQDiagnosticsHeaderLabel* m_pStatusText = nullptr;
    CQMessageBoxPushButton* m_pCancelButton = nullptr;
    CQMessageBoxPushButton* m_pApplyButton = nullptr;
    std::array<CQChannelWidget*, 16> m_channels{};
};
