/*
 * Lets the user choose a channel for one station. The constructor reads the configuration window's
 * entries, builds a widget for each of the 16 channels and selects the station's current one;
 * after that the choice lives in the widgets alone. A click arrives as SIG_Selected, whereupon
 * OnChannelSelected() clears the previous choice and refreshes the status line. Apply looks for
 * the selected widget and emits SIG_ApplyChannel, while Cancel closes without a signal.
 */
#include "statuspanel/basestations/windows/configurechannelwindow.h"

#include "statuspanel/basestations/windows/basestationconfigurationwindow.h"
#include "statuspanel/basestations/windows/basestationwindowkit.h"
#include "statuspanel/basestations/windows/channelwidget.h"
#include "statuspanel/diagnostics/diagnosticsexplanationlabel.h"
#include "statuspanel/diagnostics/diagnosticsheaderlabel.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/messageboxpushbutton.h"
#include "statuspanel/kit/verticalspacerwidget.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int k_nChannelsPerRow = 8;
constexpr int k_nChannelSize = 50;
constexpr int k_nLegendSize = 40;

} // namespace

CQConfigureChannelWindow::CQConfigureChannelWindow(
    CQBaseStationConfigurationWindow* pConfigurationWindow, const QString& sTargetName)
    : CQVRWindow(pConfigurationWindow), m_pConfigurationWindow(pConfigurationWindow),
      m_sTargetName(sTargetName) {
    SetUpBaseStationWindow(this, tr("BS20_ConfigureChannel_Title"), {550, 350}, true);
    // This reference is used only during construction. The widgets get their own lists of users,
    // so later changes to the entries do not show here.
    const std::vector<BaseStationConfigEntry_t>& entries = m_pConfigurationWindow->GetEntries();
    const int nTarget = m_pConfigurationWindow->FindEntry(sTargetName);
    // A station that is not in the list is treated like one with an unknown channel: nothing is
    // selected and the status line stays empty.
    const int nCurrentChannel = nTarget >= 0 ? entries[nTarget].properties.nChannel : -1;

    m_pMainLayout = new QVBoxLayout(ContentWidget());
    m_warning = LoadBaseStationPixmap("icons:icon_warning.png");
    m_greenCheck = LoadBaseStationPixmap("icons:green_check.png");

    auto* pName = new CQDiagnosticsHeaderLabel;
    pName->setWordWrap(true);
    pName->setText(
        tr("BS20_ConfigureChannel_BaseStationName").arg(sTargetName).arg(nCurrentChannel));
    m_pMainLayout->addWidget(pName);
    m_pMainLayout->addWidget(new CQVerticalSpacerWidget(5));
    auto* pDescription = new CQDiagnosticsHeaderLabel;
    pDescription->setWordWrap(true);
    pDescription->setText(tr("BS20_ConfigureChannel_Description"));
    m_pMainLayout->addWidget(pDescription);
    m_pMainLayout->addWidget(new CQVerticalSpacerWidget(5));

    m_pStatusIcon = new QLabel;
    m_pStatusText = new CQDiagnosticsHeaderLabel;
    auto* pStatusRow = new QHBoxLayout;
    pStatusRow->addWidget(m_pStatusIcon);
    pStatusRow->addWidget(m_pStatusText);
    pStatusRow->addStretch();
    m_pMainLayout->addLayout(pStatusRow);
    m_pMainLayout->addWidget(new CQVerticalSpacerWidget(15));

    auto* pGrid = new QGridLayout;
    // Slots count from 0 and channels from 1: channel 10 is slot 9, which lands in row 1, column
    // 1.
    for (int nSlot = 0; nSlot < static_cast<int>(m_channels.size()); ++nSlot) {
        const int nChannel = nSlot + 1;
        std::vector<int32_t> users;
        QString sToolTip = tr("BS20_ConfigureChannel_InUseByPrefix");
        for (size_t unEntry = 0; unEntry < entries.size(); ++unEntry) {
            if (entries[unEntry].properties.nChannel != nChannel)
                continue;
            // The station being configured is listed as well, so its own channel names it in the
            // tool tip. The widget tells it apart from the others by nTarget.
            users.push_back(static_cast<int32_t>(unEntry));
            sToolTip +=
                QStringLiteral("\n") + QString::fromStdString(entries[unEntry].scan.strName);
        }
        auto* pWidget = new CQChannelWidget(nChannel, nTarget, users);
        pWidget->setFixedSize(ScaledPixels(k_nChannelSize), ScaledPixels(k_nChannelSize));
        if (!users.empty())
            pWidget->setToolTip(sToolTip);
        connect(pWidget, &CQChannelWidget::SIG_Selected, this,
                &CQConfigureChannelWindow::OnChannelSelected);
        pGrid->addWidget(pWidget, nSlot / k_nChannelsPerRow, nSlot % k_nChannelsPerRow);
        m_channels[nSlot] = pWidget;
    }
    // Adding the grid gives the channel widgets their parent, which deletes them along with the
    // window.
    m_pMainLayout->addLayout(pGrid);
    // Select() sends no signal, so this does not reach OnChannelSelected(); the status line is
    // filled at the end of the constructor. When the station shares its channel, the button is red
    // from the start.
    if (nTarget >= 0 && nCurrentChannel >= 1 && nCurrentChannel <= 16)
        m_channels[nCurrentChannel - 1]->Select();

    m_pMainLayout->addWidget(new CQVerticalSpacerWidget(5));
    auto* pLegendRow = new QHBoxLayout;
    // Channel 0 is painted in the in-use grey without a number, and it ignores the mouse, so it
    // needs no connection.
    auto* pLegendDot = new CQChannelWidget(0, -1, {});
    pLegendDot->setFixedSize(ScaledPixels(k_nLegendSize), ScaledPixels(k_nLegendSize));
    auto* pLegendText = new CQDiagnosticsExplanationLabel;
    pLegendText->setWordWrap(false);
    pLegendText->setText(tr("BS20_ConfigureChannel_Legend"));
    pLegendRow->addWidget(pLegendDot);
    pLegendRow->addWidget(pLegendText);
    pLegendRow->addStretch();
    m_pMainLayout->addLayout(pLegendRow);
    m_pMainLayout->addStretch();

    m_pCancelButton = new CQMessageBoxPushButton(tr("MessageBox_Cancel"));
    m_pCancelButton->setDefault(true);
    m_pApplyButton = new CQMessageBoxPushButton(tr("BS20_ConfigureChannel_Apply"));
    connect(m_pCancelButton, &QPushButton::clicked, this, &CQConfigureChannelWindow::OnCancel);
    connect(m_pApplyButton, &QPushButton::clicked, this, &CQConfigureChannelWindow::OnApply);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pCancelButton);
    pButtons->addWidget(m_pApplyButton);
    m_pMainLayout->addLayout(pButtons);

    // Has to follow the selection above, because the conflict flag it reads is set by Select().
    ShowStatusForChannel(nCurrentChannel);
}

QSize CQConfigureChannelWindow::sizeHint() const {
    return {550, 350};
}

void CQConfigureChannelWindow::closeEvent(QCloseEvent* pEvent) {
    // Accepting is enough for close() to succeed, and WA_DeleteOnClose then takes effect.
    pEvent->accept();
}

void CQConfigureChannelWindow::showEvent(QShowEvent* pEvent) {
    CQVRWindow::showEvent(pEvent);
}

void CQConfigureChannelWindow::ShowStatusForChannel(int nChannel) {
    // Also catches the -1 of an unknown channel, which would index outside the array. The icon and
    // text stay as they were.
    if (nChannel < 1 || nChannel > static_cast<int>(m_channels.size()))
        return;
    // The flag is true only on a selected widget, so the channel must be selected before it is
    // shown. An unselected channel would read as free of conflict even when others use it.
    const bool bConflict = m_channels[nChannel - 1]->IsConflict();
    m_pStatusIcon->setPixmap(bConflict ? m_warning : m_greenCheck);
    m_pStatusText->setText(bConflict
                               ? tr("BS20_ConfigureChannel_ConflictOnChannel").arg(nChannel)
                               : tr("BS20_ConfigureChannel_NoConflictOnChannel").arg(nChannel));
}

void CQConfigureChannelWindow::OnChannelSelected(int nChannel) {
    if (nChannel < 1 || nChannel > static_cast<int>(m_channels.size()))
        return;
    // The clicked widget has already selected itself, so only the earlier choice is cleared, its
    // conflict flag included. This keeps at most one channel selected, which OnApply() relies on.
    for (CQChannelWidget* pWidget : m_channels) {
        if (pWidget->GetChannel() != nChannel && pWidget->IsSelected())
            pWidget->Deselect();
    }
    ShowStatusForChannel(nChannel);
}

void CQConfigureChannelWindow::OnApply() {
    // Nothing may be selected, when the station's channel was unknown and no button was clicked;
    // the window then closes without a signal.
    for (CQChannelWidget* pWidget : m_channels) {
        if (pWidget->IsSelected()) {
            // Passes the station's name and not its index, because a merge can reorder the
            // entries.
            emit SIG_ApplyChannel(m_sTargetName, pWidget->GetChannel());
            break;
        }
    }
    close();
    // The window already asked for deletion on close. A second deleteLater() does no harm, as Qt
    // deletes the object once, and only after control is back in the event loop.
    deleteLater();
}

void CQConfigureChannelWindow::OnCancel() {
    close();
    deleteLater();
}
