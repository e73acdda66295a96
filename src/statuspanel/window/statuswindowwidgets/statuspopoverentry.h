#pragma once

#include "statuspanel/window/statuswindowwidgets/horizontaldivider.h"
#include "statuspanel/window/statuswindowwidgets/popovertexts.h"

#include <QColor>
#include <QFrame>
#include <QLabel>

class CQLumetraBatteryLabel;
class CQVRStatusPopover;

/// A text of the popover; the style sheet gives its links their colour.
class CQQuarnStatusPopoverLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor link_color MEMBER m_linkColor)

public:
    explicit CQQuarnStatusPopoverLabel(QWidget* pParent);
    QColor GetLinkColor() const { return m_linkColor; }

private:
    QColor m_linkColor;
};

/// The line under each entry of the popover but the last, inside the contents margins.
class CQLumetraPopoverHorizontalDivider : public CQLumetraStatusHorizontalDivider {
    Q_OBJECT

public:
    explicit CQLumetraPopoverHorizontalDivider(QWidget* pParent)
        : CQLumetraStatusHorizontalDivider(pParent) {}

protected:
    bool InsetByMargins() const override { return true; }
};

/// One entry of the popover: a header, a description and links to act on them.
class CQVRStatusPopoverEntry : public QFrame {
    Q_OBJECT

public:
    CQVRStatusPopoverEntry(CQVRStatusPopover* pPopover, const PopoverSubject_t& subject);

    virtual void BuildTexts() {}
    /// `nLeft` and `nRight` are the popover's, and unused.
    virtual void BuildLayout(int nWidth, int nLeft, int nRight, bool bWithBattery);

    void HideDivider();

    const QString& GetHeader() const { return m_sHeader; }
    const QString& GetDescription() const { return m_sDescription; }
    const QString& GetActionUrl() const { return m_sActionUrl; }

protected:
    /// The entry's texts from the family of tokens with that stem; "%1" in the action URL is the
    /// device index.
    void TakeTexts(const QString& sStem);
    static QString Translate(const QString& sToken);

    CQVRStatusPopover* m_pPopover;
    PopoverSubject_t m_subject;
    QString m_sHeader;
    QString m_sDescription;
    QString m_sAction;
    QString m_sActionUrl;
    QString m_sFirstAction;
    QString m_sFirstActionUrl;
    CQQuarnStatusPopoverLabel* m_pHeaderLabel = nullptr;
    CQQuarnStatusPopoverLabel* m_pDescriptionLabel = nullptr;
    CQQuarnStatusPopoverLabel* m_pActionLabel = nullptr;
    CQQuarnStatusPopoverLabel* m_pFirstActionLabel = nullptr;
    CQLumetraBatteryLabel* m_pBatteryLabel = nullptr;
    QLabel* m_pModeLabel = nullptr;
    CQLumetraPopoverHorizontalDivider* m_pDivider = nullptr;
};

/// The first entry: what the device's state means, with its battery and a base station's mode.
class CQVRStatusPopoverDescription : public CQVRStatusPopoverEntry {
    Q_OBJECT

public:
    using CQVRStatusPopoverEntry::CQVRStatusPopoverEntry;

    void BuildStateTexts();
    void BuildLayout(int nWidth, int nLeft, int nRight, bool bWithBattery) override;
};

/// The warning entries that the popover lists after the description, each with the texts of its
/// token family.
class CQVRStatusPopoverNoQuarnWarning : public CQVRStatusPopoverEntry {
    Q_OBJECT

public:
    using CQVRStatusPopoverEntry::CQVRStatusPopoverEntry;
    void BuildTexts() override;
};

/// The play area's warning, whose tokens are named after its calibration state.
class CQVRStatusPopoverChaperoneWarning : public CQVRStatusPopoverEntry {
    Q_OBJECT

public:
    using CQVRStatusPopoverEntry::CQVRStatusPopoverEntry;
    void BuildTexts() override;
};

/// Leads to the device's own update page, or to the status app's update of it.
class CQVRStatusPopoverFirmwareUpdateNeededWarning : public CQVRStatusPopoverEntry {
    Q_OBJECT

public:
    using CQVRStatusPopoverEntry::CQVRStatusPopoverEntry;
    void BuildTexts() override;
};

class CQVRStatusPopoverConnectionRefusedByQuarn : public CQVRStatusPopoverEntry {
    Q_OBJECT

public:
    using CQVRStatusPopoverEntry::CQVRStatusPopoverEntry;
    void BuildTexts() override;
};

/// Names the graphics driver that the headset's direct mode needs, with its maker's page.
class CQVRStatusPopoverDirectModeDriverUpdate : public CQVRStatusPopoverEntry {
    Q_OBJECT

public:
    using CQVRStatusPopoverEntry::CQVRStatusPopoverEntry;
    void BuildTexts() override;
};

/// Names the distance between the first two base stations.
class CQVRStatusPopoverBaseStationsTooFarApart : public CQVRStatusPopoverEntry {
    Q_OBJECT

public:
    using CQVRStatusPopoverEntry::CQVRStatusPopoverEntry;
    void BuildTexts() override;
};

class CQVRStatusPopoverSeeOnlyOneBase : public CQVRStatusPopoverEntry {
    Q_OBJECT

public:
    using CQVRStatusPopoverEntry::CQVRStatusPopoverEntry;
    void BuildTexts() override;
};
