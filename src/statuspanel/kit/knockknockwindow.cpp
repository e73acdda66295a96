/*
 * Shows a window that sends a notification to the VR runtime when its button is clicked or F1 is
 * pressed, whichever window has the focus. Showing the window grabs the key from the X server and
 * installs an event filter; hiding or destroying it undoes both. Button and filter meet in Knock,
 * which asks for the notification interface at each call and so keeps no connection of its own.
 */
#include "statuspanel/kit/knockknockwindow.h"

#include "statuspanel/kit/appearance.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

constexpr int k_nWidth = 450;
constexpr int k_nHeight = 300;
constexpr uint64_t k_ulKnockUserValue = 4712;
constexpr uint32_t k_unKnockStyle = 100;

// Null when Qt does not run on X11. The key is then never grabbed, while the button works as
// before.
Display* X11Display() {
    const auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return pX11 ? pX11->display() : nullptr;
}

} // namespace

/// Takes the key presses of the grabbed key, which X delivers for the root window.
class CQKnockKnockWindow::CHotKeyFilter : public QAbstractNativeEventFilter {
public:
    // The filter keeps a bare reference to the window. The window owns the filter and removes it
    // in its destructor, so the reference stays valid while events arrive.
    CHotKeyFilter(CQKnockKnockWindow& window, uint32_t unKeyCode)
        : m_window(window), m_unKeyCode(unKeyCode) {}

    bool nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* pEvent = static_cast<const xcb_generic_event_t*>(pMessage);
        // The top bit marks events that another client sent and is masked off: 0x82 and 0x02 both
        // count as a key press.
        if ((pEvent->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto* pKey = static_cast<const xcb_key_press_event_t*>(pMessage);
        // A grabbed press is reported with the root as its event window. Presses of other keys, or
        // those reported for an ordinary window, go on to Qt.
        if (pKey->detail != m_unKeyCode || pKey->event != pKey->root)
            return false;
        m_window.Knock();
        // True ends the handling here, so Qt does not also treat the press as a key for a widget.
        return true;
    }

private:
    CQKnockKnockWindow& m_window;
    uint32_t m_unKeyCode;
};

CQKnockKnockWindow::CQKnockKnockWindow(QWidget* pParent) : CQVRWindow(pParent) {
    SetTitle(tr("KnockKnock_Title"));
    ensurePolished();

    QLabel* pIcon =
        MakeImageLabel("KnockKnockIcon", QStringLiteral("icons:knockknock.png"), ContentWidget());

    auto* pText =
        new QLabel(tr("KnockKnock_Text").replace(QLatin1String("%1"), "F1"), ContentWidget());
    pText->setObjectName(QStringLiteral("KnockKnockText"));
    pText->setWordWrap(true);
    auto* pButton = new QPushButton(tr("KnockKnock_Button"), ContentWidget());
    pButton->setObjectName(QStringLiteral("KnockKnockButton"));
    connect(pButton, &QPushButton::clicked, this, &CQKnockKnockWindow::OnKnockKnockClicked);

    // The equal stretches above and below centre the text and the button beside the icon.
    auto* pColumn = new QVBoxLayout;
    pColumn->addStretch();
    pColumn->addWidget(pText);
    pColumn->addWidget(pButton);
    pColumn->addStretch();
    auto* pLayout = new QHBoxLayout(ContentWidget());
    pLayout->addWidget(pIcon);
    pLayout->addLayout(pColumn);

    // At a screen scale of 1.5 the window is 675 by 450 pixels.
    setFixedSize(ScaledPixels(k_nWidth), ScaledPixels(k_nHeight));
    resize(ScaledPixels(k_nWidth), ScaledPixels(k_nHeight));
    // Converted once, so that Knock can pass the bytes on directly. The format has four bytes a
    // pixel, which must agree with the 4 given there, and its rows carry no padding: 10 pixels
    // take 40 bytes.
    m_knockImage = m_knockPixmap.toImage().convertToFormat(QImage::Format_RGBA8888);
}

CQKnockKnockWindow::~CQKnockKnockWindow() {
    // Needed when the window is destroyed while shown, since the base destructors no longer reach
    // this class's hideEvent. After an earlier hide the flag makes it do nothing.
    ReleaseHotKey();
}

bool CQKnockKnockWindow::IsHighDpi() const {
    return GetDpiScale() > 1.0;
}

void CQKnockKnockWindow::showEvent(QShowEvent* pEvent) {
    CQVRWindow::showEvent(pEvent);
    GrabHotKey();
}

void CQKnockKnockWindow::hideEvent(QHideEvent* pEvent) {
    ReleaseHotKey();
    CQVRWindow::hideEvent(pEvent);
}

void CQKnockKnockWindow::GrabHotKey() {
    Display* pDisplay = X11Display();
    // Show events can come more than once; the flag keeps one grab and one filter for the window.
    if (m_bHotKeyGrabbed || !pDisplay)
        return;
    const uint32_t unKeyCode = XKeysymToKeycode(pDisplay, XK_F1);
    // Without modifiers; X refuses a key that another client holds with BadAccess.
    const int nResult = XGrabKey(pDisplay, static_cast<int>(unKeyCode), 0,
                                 DefaultRootWindow(pDisplay), False, GrabModeAsync, GrabModeAsync);
    // Xlib queues requests and learns of errors later. The sync sends the grab now and waits until
    // the server has handled it, so that a refusal arrives here and not at some unrelated call.
    XSync(pDisplay, False);
    LogInfo("[KnockKnock] Register Hotkey 'F1' for KnockKnock (%d)\n", nResult);
    m_pHotKeyFilter = std::make_unique<CHotKeyFilter>(*this, unKeyCode);
    qApp->installNativeEventFilter(m_pHotKeyFilter.get());
    m_bHotKeyGrabbed = true;
}

void CQKnockKnockWindow::ReleaseHotKey() {
    Display* pDisplay = X11Display();
    if (!m_bHotKeyGrabbed || !pDisplay)
        return;
    // Taken out of the application before it is destroyed, so that Qt holds no pointer to a
    // deleted filter.
    qApp->removeNativeEventFilter(m_pHotKeyFilter.get());
    m_pHotKeyFilter.reset();
    const int nResult =
        XUngrabKey(pDisplay, XKeysymToKeycode(pDisplay, XK_F1), 0, DefaultRootWindow(pDisplay));
    XSync(pDisplay, False);
    LogInfo("[KnockKnock] Unregister Hotkey for KnockKnock (%d)\n", nResult);
    m_bHotKeyGrabbed = false;
}

void CQKnockKnockWindow::OnKnockKnockClicked() {
    Knock();
}

void CQKnockKnockWindow::Knock() {
    LogInfo("[KnockKnock]  Do some knocking\n");
    auto* pNotifications = static_cast<vr::IVRNotifications*>(
        vr::VR_GetGenericInterface(vr::IVRNotifications_Version, nullptr));
    // Without the runtime's interface the knock ends here, with only the log line above as its
    // trace.
    if (!pNotifications)
        return;
    // UTF-8, so that every script arrives whole.
    const QByteArray text = tr("KnockKnock_Notification_Text").toUtf8();
    // The picture only points into m_knockImage, and the text is passed as a pointer too; both
    // stay alive until CreateNotification has returned.
    const vr::NotificationBitmap_t picture{m_knockImage.constBits(), m_knockImage.width(),
                                           m_knockImage.height(), 4};
    vr::VRNotificationId_t unId = 0;
    if (const vr::EVRNotificationError eError = pNotifications->CreateNotification(
            0, k_ulKnockUserValue, vr::VRNotificationType_UniqueTransient, text.constData(),
            k_unKnockStyle, &picture, &unId))
        LogInfo("[KnockKnock] Notification failed with error %d \n", static_cast<int>(eError));
}
