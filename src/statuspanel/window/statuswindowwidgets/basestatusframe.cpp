/*
 * Manages a tool window with a column of entries under a header icon, plus a second, parentless
 * window for the arrow. Adding or clearing entries changes the list and the layout; whether
 * header, arrow and frame show is decided in UpdateVisibility, so it has to be called after such a
 * change. All frames share one guarded pointer to the status window.
 */
#include "statuspanel/window/statuswindowwidgets/basestatusframe.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/statuswindowwidgets/basestatusentry.h"
#include "statuspanel/window/statuswindowwidgets/stylesheetbackground.h"
#include "tandril/tandril_api.h"

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTransform>
#include <QVBoxLayout>

namespace {

QString HeaderIconPath() {
    return GetDpiScale() > 1.0 ? QStringLiteral("icons:icon_lumetrastatus_header16.png")
                               : QStringLiteral("icons:icon_lumetrastatus_header.png");
}

/// The user asked that nothing pops up while the status window is minimised.
QPointer<QWidget> s_pStatusWindow;

// The setting is read only while the status window exists and is minimised. Without settings the
// answer is false, so the frames show.
bool ArePopupsHiddenWhileMinimised() {
    const QWidget* pWindow = s_pStatusWindow;
    if (!pWindow || !pWindow->isMinimized())
        return false;
    vr::IVRSettings* pSettings = vr::VRSettings();
    return pSettings && pSettings->GetBool("userinterface", "HidePopupsWhenStatusMinimized");
}

// Qt hides a widget whose window flags are set, so the flag is touched only when it really
// changes.
void SetStaysOnTopHint(QWidget* pWidget, bool bOn) {
    if (pWidget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != bOn)
        pWidget->setWindowFlag(Qt::WindowStaysOnTopHint, bOn);
}

} // namespace

void CQVRBaseStatusFrame::SetStatusWindow(QWidget* pWindow) {
    s_pStatusWindow = pWindow;
}

CQVRBaseStatusFrame::CQVRBaseStatusFrame(QWidget* pParent)
    : QFrame(pParent),
      m_pArrowWindow(new QLabel(nullptr, StatusPanelWindowFlags(Qt::WindowFlags()) | Qt::Tool)),
      m_pHeaderIcon(new QLabel(this)), m_pLayout(new QVBoxLayout(this)),
      m_arrow(QStringLiteral("icons:arrow_down.png")) {
    const QPixmap header(HeaderIconPath());
    m_pHeaderIcon->setObjectName("HeaderIcon");
    m_pHeaderIcon->setPixmap(header);
    m_pHeaderIcon->setFixedSize(header.size());
    m_pHeaderIcon->hide();
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    m_pLayout->addWidget(m_pHeaderIcon);

    m_pArrowWindow->setAttribute(Qt::WA_NoSystemBackground);
    m_pArrowWindow->setAttribute(Qt::WA_TranslucentBackground);
    m_pArrowWindow->setObjectName("HeaderIcon");
    m_pArrowWindow->setPixmap(m_arrow);
    m_pArrowWindow->resize(m_arrow.size());
    m_pArrowWindow->hide();

    ensurePolished();
    setWindowFlags(StatusPanelWindowFlags(windowFlags()) | Qt::Tool | Qt::WindowStaysOnTopHint);
}

CQVRBaseStatusFrame::~CQVRBaseStatusFrame() {
    // The arrow has no parent that would delete it. The entries left in the list are deleted here
    // and leave their parent as they go, so Qt does not delete them a second time.
    delete m_pArrowWindow;
    qDeleteAll(m_entries);
}

void CQVRBaseStatusFrame::ClearEntries() {
    // A click in an entry (its Dismiss button) can be what empties the frame; the entry and its
    // button must outlive their own click, so they go once the event loop is back.
    for (CQVRBaseStatusEntry* pEntry : std::exchange(m_entries, {})) {
        pEntry->hide();
        m_pLayout->removeWidget(pEntry);
        // Without a parent, the entry is not deleted along with the frame should the frame go
        // before the deferred deletion runs.
        pEntry->setParent(nullptr);
        pEntry->deleteLater();
    }
    resize(static_cast<int>(GetFrameWidth()), minimumHeight());
}

void CQVRBaseStatusFrame::AddEntry(CQVRBaseStatusEntry* pEntry, int nStretch) {
    m_entries.push_back(pEntry);
    m_pLayout->addWidget(pEntry, nStretch);
}

// With one entry, the window hidden and a 1920x1080 screen of which 1920x1040 is available, frame,
// header and arrow all show. If the whole screen is available the arrow stays away, and if the
// window is visible only the frame is left. The user's setting overrules all three.
void CQVRBaseStatusFrame::UpdateVisibility(bool bWindowVisible) {
    const bool bHasEntries = HasEntries();
    bool bHeaderShown = bHasEntries && !bWindowVisible;
    const QScreen* pScreen = screen();
    bool bArrowShown =
        bHeaderShown && pScreen && pScreen->availableGeometry() != pScreen->geometry();
    bool bFrameShown = bHasEntries;
    if (ArePopupsHiddenWhileMinimised())
        bHeaderShown = bArrowShown = bFrameShown = false;

    m_pHeaderIcon->setVisible(bHeaderShown);
    if (bArrowShown) {
        m_pArrowWindow->show();
        m_pArrowWindow->raise();
    } else {
        m_pArrowWindow->hide();
    }
    setVisible(bFrameShown);
    if (bFrameShown)
        raise();
    // Comes last because the layout leaves out a hidden header, so the fitting size depends on the
    // choices above.
    adjustSize();
}

void CQVRBaseStatusFrame::SetStaysOnTop(bool bOn, bool bWindowVisible) {
    SetStaysOnTopHint(this, bOn);
    SetStaysOnTopHint(m_pArrowWindow, bOn);
    SetStaysOnTopHint(m_pHeaderIcon, bOn);
    // Shows again what the flag changes have hidden.
    UpdateVisibility(bWindowVisible);
}

QRect CQVRBaseStatusFrame::GetArrowGeometry() const {
    return m_pArrowWindow->geometry();
}

void CQVRBaseStatusFrame::MoveArrow(const QPoint& position) {
    m_pArrowWindow->move(position);
}

// Turns the original picture, not the one on show, so angles are absolute: 90 and then 180 gives
// 180, not 270. A quarter turn swaps width and height, hence the new window size.
void CQVRBaseStatusFrame::SetArrowAngle(float flDegrees) {
    const QPixmap turned =
        m_arrow.transformed(QTransform().rotate(flDegrees), Qt::FastTransformation);
    m_pArrowWindow->setPixmap(turned);
    m_pArrowWindow->resize(turned.size());
}

void CQVRBaseStatusFrame::paintEvent(QPaintEvent*) {
    PaintStyleSheetBackground(this);
}
