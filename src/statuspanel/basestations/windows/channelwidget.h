#pragma once

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QWidget>

#include <cstdint>
#include <vector>

/// One sync-on-beam channel as a round button of the channel chooser: grey when another station
/// uses it, red when chosen while another does, with a ring under the mouse and a thick one when
/// chosen. Channel 0 is the legend's plain dot and takes no input.
class CQChannelWidget : public QWidget {
    Q_OBJECT
public:
    /// nCurrentEntry is the entry of the station being configured; users are the entries of the
    /// stations on this channel now.
    CQChannelWidget(int nChannel, int nCurrentEntry, std::vector<int32_t> users,
                    QWidget* pParent = nullptr);

    int GetChannel() const { return m_nChannel; }
    bool IsSelected() const { return m_bSelected; }
    bool IsConflict() const { return m_bConflict; }
    /// Chosen, with the conflict flag set when others use the channel.
    void Select();
    void Deselect();
    bool IsInUseByOthers() const;

signals:
    void SIG_Selected(int nChannel);

protected:
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QBrush m_inUseBrush;
    QBrush m_conflictBrush;
    QPen m_normalPen;
    QPen m_hoverPen;
    QPen m_selectedPen;
    QFont m_normalFont;
    QFont m_boldFont;
    bool m_bSelected = false;
    bool m_bConflict = false;
    int32_t m_nChannel;
    int32_t m_nCurrentEntry;
    std::vector<int32_t> m_users;
};
