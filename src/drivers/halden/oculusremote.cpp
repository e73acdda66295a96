/*
 * Turns the button mask of the runtime's remote into boolean inputs in the headset's container.
 * SetupInputComponents has to run before Update can send a button; Update then reads the
 * connection and the buttons under one held session use. One table pairs each input path with its
 * mask bit, and the component handles are stored at the same index.
 */
#include "drivers/halden/oculusremote.h"

#include "drivers/halden/ovrruntime.h"

#include "vrcommon/driverlog/driverlogrelay.h"

#include "tandril/driverinput.h"

const std::array<COculusRemote::Button_t, 6> COculusRemote::k_rgButtons = {{
    {"/input/remote_dpad/down/click", OvrButton_Down},
    {"/input/remote_dpad/up/click", OvrButton_Up},
    {"/input/remote_dpad/right/click", OvrButton_Right},
    {"/input/remote_dpad/left/click", OvrButton_Left},
    {"/input/remote_dpad/enter/click", OvrButton_Enter},
    {"/input/remote_back/click", OvrButton_Back},
}};

COculusRemote::COculusRemote(COculusState& state, vr::IVRDriverInput* pInput)
    : m_state(state), m_pInput(pInput) {}

void COculusRemote::SetupInputComponents(vr::PropertyContainerHandle_t ulHeadsetContainer) {
    if (!m_pInput)
        return;
    for (size_t unAt = 0; unAt < k_rgButtons.size(); ++unAt)
        m_pInput->CreateBooleanComponent(ulHeadsetContainer, k_rgButtons[unAt].pchPath,
                                         &m_rgulButtons[unAt]);
    m_bHasComponents = true;
}

void COculusRemote::Update(const std::string& sHeadsetSerial) {
    const LibOvrApi_t* pApi = OvrApi();
    const COculusState::CSessionUse session = m_state.UseSession();
    if (!pApi || !session)
        return;
    const bool bConnected =
        (pApi->ovr_GetConnectedControllerTypes(session.Get()) & OvrControllerType_Remote) != 0;
    // Logged only on a change, and before the component check, so a connection is noted even when
    // no inputs were made.
    if (bConnected != m_bConnected) {
        m_bConnected = bConnected;
        DriverLogf("Oculus remote %s %s.\n", sHeadsetSerial.c_str(),
                   bConnected ? "connected" : "disconnected");
    }
    OvrInputState_t input{};
    if (!bConnected || !m_bHasComponents ||
        OvrFailed(pApi->ovr_GetInputState(session.Get(), OvrControllerType_Remote, &input)))
        return;
    // With up and enter held, entries 1 and 4 are sent as true and the other four as false.
    for (size_t unAt = 0; unAt < k_rgButtons.size(); ++unAt)
        m_pInput->UpdateBooleanComponent(m_rgulButtons[unAt],
                                         (input.unButtons & k_rgButtons[unAt].unButton) != 0, 0);
}
