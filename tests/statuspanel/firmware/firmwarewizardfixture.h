#pragma once

// The firmware wizard on a running system with the simulated driver and a second-generation
// station on the radio, on a virtual desktop with a window manager, as its tests drive it: the
// status app's side of it, the wizard over each radio, and the wizard with the update tools.

#include "os/timerclock.h"
#include "simdevices/simdevice.h"
#include "statuspanel/basestations/stationroomapp.h"
#include "statuspanel/firmware/firmwaredeviceoverview.h"
#include "statuspanel/firmware/firmwarewizard.h"
#include "statuspanel/window/statuspanelhost.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/virtualdesktop.h"
#include "support/owntools.h"
#include "support/usbcontroller.h"
#include "tandril/tandril_api.h"
#include "teststations.h"
#include "vrcore/json.h"
#include "windowpicture.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace firmwarewizardtests {

using namespace support;

/// The status app's side of the wizard: it follows the system state as the controller would, and
/// counts what the wizard asks of it.
class CRecordingHost final : public QObject, public IStatusPanelHost {
    Q_OBJECT
public:
    QObject* GetSignalSource() override { return this; }
    LumetraSystemState_t GetSystemState() const override { return m_eState; }
    bool IsSystemPaused() const override {
        return m_eState >= LumetraSystemState_PauseRequested &&
               m_eState <= LumetraSystemState_UnpauseRequested;
    }
    void SetSystemState(LumetraSystemState_t eNewState) override {
        states.push_back(eNewState);
        const LumetraSystemState_t eOld = std::exchange(m_eState, eNewState);
        emit SIG_LumetraSystemStateChanged(eOld, eNewState);
    }
    void RequestPause() override {
        ++nPauseRequests;
        SetSystemState(LumetraSystemState_PauseRequested);
        SetSystemState(LumetraSystemState_Paused);
    }
    void RestartSystem() override { ++nRestarts; }
    void RebootHeadsetUserCanCancel() override { ++nHeadsetReboots; }
    bool RequestSystemShutdownUserCanCancel() override { return ++nShutdownRequests, true; }
    void TerminateZombieProcesses() override { ++nZombieSweeps; }
    bool AllowsForcedFirmwareUpdates() const override { return false; }
    void SetPerfGraphVisible(bool, bool) override {}
    void SetHeadsetViewState(bool, int, int, bool) override {}
    bool IsHeadsetViewVisible() const override { return false; }
    int GetHeadsetViewDisplayMode() const override { return 0; }
    int GetHeadsetViewEyeMode() const override { return 0; }

    int nPauseRequests = 0;
    int nRestarts = 0;
    int nHeadsetReboots = 0;
    int nShutdownRequests = 0;
    int nZombieSweeps = 0;
    /// Every state that it was set to, in order.
    std::vector<LumetraSystemState_t> states;

signals:
    void SIG_LumetraSystemStateChanged(LumetraSystemState_t eOldState,
                                       LumetraSystemState_t eNewState);

private:
    LumetraSystemState_t m_eState = LumetraSystemState_Ready;
};

inline const basestations::StationConfiguration_t k_station = MakeWatchedStation(3001);

class FirmwareWizard : public StatusAppInAStationRoom {
protected:
    void SetUp() override {
        SKIP_FOR(
            CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly));
        m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
        m_session.emplace(*m_desktop, CDesktopSession::EPrograms::WindowManagerOnly);
        SetVariable("QT_QPA_PLATFORM", "xcb");
        ASSERT_NO_FATAL_FAILURE(StartStatusApp(k_station));
    }

    void PrepareStatusApp() override { IStatusPanelHost::Set(&m_host); }

    void TearDown() override {
        if (m_pWizard) {
            m_pWizard->OnUpdateDeviceDone();
            EXPECT_TRUE(WaitUntilClosed());
        }
        IStatusPanelHost::Set(nullptr);
        CloseApplication();
    }

    CQVRFirmwareWizard& Wizard() {
        m_pWizard = CQVRFirmwareWizard::Instance();
        return *m_pWizard;
    }

    /// A closed wizard deletes itself later, as the event loop comes round.
    bool WaitUntilClosed() {
        return WaitWithEvents([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return m_pWizard.isNull();
        });
    }

    bool WaitForState(EFirmwareWizardState eState) {
        return WaitWithEvents([&] { return m_pWizard && m_pWizard->GetState() == eState; });
    }

    /// The page's visible texts and buttons: none may be a raw token.
    void ExpectEveryTextTranslated() {
        static const QRegularExpression k_token(
            QStringLiteral("^[A-Z][A-Za-z0-9]*_[A-Za-z0-9_]+$"));
        QWidget* pPage = m_pWizard->GetCurrentPage();
        for (QLabel* pLabel : pPage->findChildren<QLabel*>()) {
            if (pLabel->isVisibleTo(m_pWizard)) {
                EXPECT_FALSE(k_token.match(pLabel->text()).hasMatch())
                    << pLabel->objectName().toStdString() << ": " << pLabel->text().toStdString();
            }
        }
        for (QAbstractButton* pButton : pPage->findChildren<QAbstractButton*>()) {
            if (pButton->isVisibleTo(m_pWizard)) {
                EXPECT_FALSE(k_token.match(pButton->text()).hasMatch())
                    << pButton->text().toStdString();
            }
        }
    }

    QStringList VisibleButtons() {
        QStringList texts;
        for (QPushButton* pButton : m_pWizard->GetCurrentPage()->findChildren<QPushButton*>())
            if (pButton->isVisibleTo(m_pWizard))
                texts.push_back(pButton->text());
        return texts;
    }

    QPushButton* Button(const char* pchToken) {
        const QString sText = QCoreApplication::translate("CQVRFirmwareWizard", pchToken);
        for (QPushButton* pButton : m_pWizard->GetCurrentPage()->findChildren<QPushButton*>())
            if (pButton->isVisibleTo(m_pWizard) && pButton->text() == sText)
                return pButton;
        return nullptr;
    }

    QString Text(const char* pchObjectName) {
        auto* pLabel = m_pWizard->GetCurrentPage()->findChild<QLabel*>(pchObjectName);
        return pLabel && pLabel->isVisibleTo(m_pWizard) ? pLabel->text() : QString();
    }

    /// Pixels that differ from the window's background by more than a little: a picture or text
    /// was drawn.
    size_t CountDrawnPixels(const std::string& sName) {
        EXPECT_TRUE(SaveWindowPicture(*m_pWizard, sName));
        const QImage image = m_pWizard->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = image.pixel(image.width() - 4, image.height() / 2);
        size_t unDrawn = 0;
        for (int nY = 0; nY < image.height(); ++nY)
            for (int nX = 0; nX < image.width(); ++nX) {
                const QRgb pixel = image.pixel(nX, nY);
                unDrawn += std::abs(qRed(pixel) - qRed(background)) +
                               std::abs(qGreen(pixel) - qGreen(background)) +
                               std::abs(qBlue(pixel) - qBlue(background)) >
                           60;
            }
        return unDrawn;
    }

    /// As the window manager asks when the user clicks the frame's close button.
    void SendWindowManagerClose(QWidget& window) {
        xcb_connection_t* pConnection = xcb_connect(nullptr, nullptr);
        const auto intern = [&](const char* pchName) {
            xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
                pConnection, xcb_intern_atom(pConnection, 0, std::strlen(pchName), pchName),
                nullptr);
            const xcb_atom_t atom = pReply->atom;
            std::free(pReply);
            return atom;
        };
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window.winId());
        event.type = intern("WM_PROTOCOLS");
        event.data.data32[0] = intern("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(pConnection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(pConnection);
        xcb_disconnect(pConnection);
    }

    std::optional<CVirtualDesktop> m_desktop;
    std::optional<CDesktopSession> m_session;
    CRecordingHost m_host;
    QPointer<CQVRFirmwareWizard> m_pWizard;
};

/// The same wizard over each of the two radios that reach a station: the headset's radio and the
/// link box, which take the one file that the manifest names.
class FirmwareWizardOverTheAir : public FirmwareWizard,
                                 public ::testing::WithParamInterface<const char*> {
protected:
    FirmwareWizardOverTheAir() {
        SetSetting("driver_farspire", "BaseStationRadioOverride", GetParam());
    }

    // The link box's radio library and link program write their files in the tools folder, so
    // that test runs from a folder of its own.
    void SetUp() override {
        m_bRanElsewhere = std::string_view(GetParam()) == "linkbox" &&
                          !RunBesideOwnTools(*this, {"pylonradio.so"});
        if (!m_bRanElsewhere)
            FirmwareWizard::SetUp();
    }

    void TearDown() override {
        if (!m_bRanElsewhere)
            FirmwareWizard::TearDown();
    }

    /// The station's tracked device index, as the status window's row hands it to the wizard.
    static int StationDeviceIndex() {
        for (uint32_t unDevice = 0; unDevice < vr::k_unMaxTrackedDeviceCount; ++unDevice)
            if (vr::VRSystem()->GetTrackedDeviceClass(unDevice) ==
                vr::TrackedDeviceClass_TrackingReference)
                return int(unDevice);
        return -1;
    }

    /// Once the radio's query of the station's properties has given its address, which makes it
    /// reachable.
    bool WaitUntilTheStationIsReachable() {
        return WaitWithEvents([&] {
            const BaseStationRecord_t* pRecord =
                m_pStations->FindBaseStation(QString::fromStdString(k_station.sName));
            return pRecord && !pRecord->sAddress.empty();
        });
    }

    /// Once the station's update has ended, one way or the other.
    bool WaitForTheUpdatesEnd() {
        return WaitWithEvents(
            [&] {
                return m_pWizard &&
                       (m_pWizard->GetState() == FirmwareWizard_State_BaseStation_WirelessSuccess ||
                        m_pWizard->GetState() == FirmwareWizard_State_BaseStation_WirelessFail);
            },
            std::chrono::seconds(120));
    }

    bool m_bRanElsewhere = false;
};

/// The wizard on the devices of the simulated USB: the controllers report old firmware and their
/// serials as programming targets, the right one is on USB through the HID stand-in, and the
/// update tool's stand-in writes what it is given into the simulated device, logging each run's
/// arguments.
class FirmwareWizardWithTools : public FirmwareWizard {
protected:
    static constexpr const char* k_pchController = "NULL-RIGHT";

    FirmwareWizardWithTools() {
        SetSetting("driver_null", "controllerFirmwareVersion", 1500);
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        SetVariable("LUMETRA_SENTREL_UPDATE_LOG", m_sToolLog);
    }

    void SetUp() override {
        FirmwareWizard::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(support::PlugInControllerOverUsb(
            m_controllerUsb, BuildPath("testbin/headsetradio"), k_pchController));
    }

    /// The tracked device index of the controller with that serial; -1 when there is none.
    static int DeviceIndex(const char* pchSerial) {
        for (uint32_t unDevice = 0; unDevice < vr::k_unMaxTrackedDeviceCount; ++unDevice) {
            char rchSerial[64] = {};
            vr::VRSystem()->GetStringTrackedDeviceProperty(unDevice, vr::Prop_SerialNumber_String,
                                                           rchSerial, sizeof(rchSerial));
            if (std::strcmp(rchSerial, pchSerial) == 0)
                return int(unDevice);
        }
        return -1;
    }

    /// Each run of the update tool so far, or of the tool of that log, its arguments joined by
    /// blanks.
    std::vector<std::string> ToolRuns(const std::string& sLog = {}) const {
        std::vector<std::string> runs;
        std::ifstream log(sLog.empty() ? m_sToolLog : sLog);
        for (std::string sLine; std::getline(log, sLine);)
            runs.push_back(sLine);
        return runs;
    }

    /// Waits for the state while the waits of seconds that the wizard makes pass at once on the
    /// system's timer clock, as they pass on a user's in their own time.
    bool WaitForStateInFastTime(EFirmwareWizardState eState) {
        return WaitWithEvents([&] {
            os::AdvanceTimerClock(std::chrono::seconds(1));
            return m_pWizard && m_pWizard->GetState() == eState;
        });
    }

    /// The pause that the wizard asks for, as the host went through it: PauseRequested, Paused
    /// and the firmware update's pause.
    void ExpectPausedForTheUpdate() {
        EXPECT_EQ(m_host.states, (std::vector<LumetraSystemState_t>{
                                     LumetraSystemState_PauseRequested, LumetraSystemState_Paused,
                                     LumetraSystemState_Paused_FirmwareUpdate}));
    }

    std::string FirmwareFile(const char* pchName) const {
        return RuntimePath(std::string("drivers/null/resources/firmware/") + pchName);
    }

    std::string m_sToolLog = TempPath("sentrel_update.log");
    std::optional<CChildProcess> m_controllerUsb;
};

} // namespace firmwarewizardtests
