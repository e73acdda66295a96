/*
 * Declares a label that gets its pictures from a style sheet through Qt properties and its level
 * from the caller. Both meet only at paint time, when the level selects an index into the picture
 * array. The property accessors use the same indices, so the enum ties style sheet, selection and
 * drawing together.
 */
#pragma once

#include <QLabel>
#include <QPixmap>

#include <array>

/// A device's battery: a picture for its level from the style sheet's pixmaps, and optionally
/// the level as a whole percentage, right-aligned over it.
class CQLumetraBatteryLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QPixmap battery1_pixmap READ GetBattery1Pixmap WRITE SetBattery1Pixmap)
    Q_PROPERTY(QPixmap battery2_pixmap READ GetBattery2Pixmap WRITE SetBattery2Pixmap)
    Q_PROPERTY(QPixmap battery3_pixmap READ GetBattery3Pixmap WRITE SetBattery3Pixmap)
    Q_PROPERTY(QPixmap battery4_pixmap READ GetBattery4Pixmap WRITE SetBattery4Pixmap)
    Q_PROPERTY(QPixmap battery_charging_pixmap READ GetChargingPixmap WRITE SetChargingPixmap)
    Q_PROPERTY(
        QPixmap battery_charging_red_pixmap READ GetChargingRedPixmap WRITE SetChargingRedPixmap)
    Q_PROPERTY(QPixmap battery_low_pixmap READ GetLowPixmap WRITE SetLowPixmap)
    Q_PROPERTY(QPixmap battery_empty_pixmap READ GetEmptyPixmap WRITE SetEmptyPixmap)

public:
    // The values index m_pictures. Picture_Count gives the array its size and so must stay last; a
    // new picture goes before it and needs a property of its own to be filled.
    enum EPicture {
        Picture_Battery1,
        Picture_Battery2,
        Picture_Battery3,
        Picture_Battery4,
        Picture_Charging,
        Picture_ChargingRed,
        Picture_Low,
        Picture_Empty,
        Picture_Count
    };

    // The choice of percentage holds for the label's life, since the constructor fixes the size
    // according to it.
    CQLumetraBatteryLabel(QWidget* pParent, bool bShowPercentage);

    /// Level from 0 to 1.
    void SetBatteryLevel(float flLevel, bool bCharging);

    QSize sizeHint() const override;
    // The same as the hint, so a layout has no smaller size to shrink the label to.
    QSize minimumSizeHint() const override { return sizeHint(); }

    /// Which of the style sheet's pictures the level that was set last shows.
    EPicture GetLevelPicture() const;

    QPixmap GetBattery1Pixmap() const { return m_pictures[Picture_Battery1]; }
    // Like the other picture setters, this only stores the picture and asks for no repaint; it
    // appears with the next paint.
    void SetBattery1Pixmap(const QPixmap& picture) { m_pictures[Picture_Battery1] = picture; }
    QPixmap GetBattery2Pixmap() const { return m_pictures[Picture_Battery2]; }
    void SetBattery2Pixmap(const QPixmap& picture) { m_pictures[Picture_Battery2] = picture; }
    QPixmap GetBattery3Pixmap() const { return m_pictures[Picture_Battery3]; }
    void SetBattery3Pixmap(const QPixmap& picture) { m_pictures[Picture_Battery3] = picture; }
    QPixmap GetBattery4Pixmap() const { return m_pictures[Picture_Battery4]; }
    void SetBattery4Pixmap(const QPixmap& picture) { m_pictures[Picture_Battery4] = picture; }
    QPixmap GetChargingPixmap() const { return m_pictures[Picture_Charging]; }
    void SetChargingPixmap(const QPixmap& picture) { m_pictures[Picture_Charging] = picture; }
    QPixmap GetChargingRedPixmap() const { return m_pictures[Picture_ChargingRed]; }
    void SetChargingRedPixmap(const QPixmap& picture) { m_pictures[Picture_ChargingRed] = picture; }
    QPixmap GetLowPixmap() const { return m_pictures[Picture_Low]; }
    void SetLowPixmap(const QPixmap& picture) { m_pictures[Picture_Low] = picture; }
    QPixmap GetEmptyPixmap() const { return m_pictures[Picture_Empty]; }
    void SetEmptyPixmap(const QPixmap& picture) { m_pictures[Picture_Empty] = picture; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    // An entry that the style sheet does not set stays a null pixmap, for which nothing is drawn.
    std::array<QPixmap, Picture_Count> m_pictures;
    // Until the first SetBatteryLevel the label counts as empty and not charging, and it has no
    // percentage text.
    float m_flLevel = 0;
    bool m_bCharging = false;
    bool m_bShowPercentage;
};
