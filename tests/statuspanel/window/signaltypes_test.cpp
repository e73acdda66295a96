/*
 * Checks that the arguments of the status app's signals can travel through connections that look
 * types up by name or queue them. One test walks the signals that three objects declare and asks
 * Qt's type registry for each parameter's name. The other sends two signals through queued
 * connections, which copy the arguments and deliver them from the event loop, so it has to run
 * events before it reads the receiver.
 */
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

namespace {

using namespace support;

class StatusSignals : public StatusPanelSystem {};

TEST_F(StatusSignals, EveryArgumentTypeIsKnownByTheNameThatConnectionsSpell) {
    Application();
    const QObject* rgpSources[] = {CQVRStatusController::Instance(), CQVRController::Instance(),
                                   CQVRStatusController::Instance()->GetSystemStatus()};
    int nSignals = 0;
    for (const QObject* pSource : rgpSources) {
        const QMetaObject* pMeta = pSource->metaObject();
        // Starting at methodOffset leaves out what base classes declare, such as QObject's own
        // signals.
        for (int nMethod = pMeta->methodOffset(); nMethod < pMeta->methodCount(); ++nMethod) {
            const QMetaMethod method = pMeta->method(nMethod);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            ++nSignals;
            for (int nParameter = 0; nParameter < method.parameterCount(); ++nParameter) {
                const QByteArray type = method.parameterTypeName(nParameter);
                EXPECT_TRUE(QMetaType::fromName(type).isValid())
                    << method.methodSignature().constData() << ": " << type.constData();
            }
        }
    }
    // Without this floor the loops would pass even if they found no signal at all.
    EXPECT_GT(nSignals, 40);
}

TEST_F(StatusSignals, QueuedConnectionsCarryTheStateAndLongHandles) {
    Application();
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    struct Receiver_t : QObject {
        // Empty until the slot has run, so a state of value 0 would still count as arrived.
        std::optional<int> nState;
        std::optional<unsigned long> ulConsole;
    } receiver;
    ASSERT_TRUE(QObject::connect(
        pStatus, &CQVRStatusController::SIG_VREvent_StatusUpdate, &receiver,
        [&](vr::EVRState eState) { receiver.nState = eState; }, Qt::QueuedConnection));
    ASSERT_TRUE(QObject::connect(
        pStatus, &CQVRStatusController::SIG_VREvent_ConsoleOpened, &receiver,
        [&](vr::WebConsoleHandle_t hConsole) { receiver.ulConsole = hConsole; },
        Qt::QueuedConnection));

    emit pStatus->SIG_VREvent_StatusUpdate(vr::VRState_Standby);
    // The handle needs more than 32 bits: cut to 32 it would arrive as 2.
    emit pStatus->SIG_VREvent_ConsoleOpened(0x1'0000'0002ull);
    EXPECT_TRUE(WaitWithEvents([&] { return receiver.nState && receiver.ulConsole; }));
    EXPECT_EQ(receiver.nState, vr::VRState_Standby);
    EXPECT_EQ(receiver.ulConsole, 0x1'0000'0002ull);
}

} // namespace
