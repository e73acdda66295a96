#include "drivers/kontra/gamepadthread.h"

CGamepadThread::CGamepadThread(CGamepadTracker& tracker) : m_tracker(tracker) {
    SetName("Gamepad");
}

CGamepadThread::~CGamepadThread() {
    Stop();
}

void CGamepadThread::Stop() {
    m_stop.Set();
    Join();
}

bool CGamepadThread::Init() {
    m_tracker.Start();
    return true;
}

int CGamepadThread::Run() {
    do
        m_tracker.Poll();
    while (!m_stop.Wait(k_unPassMilliseconds));
    m_tracker.Stop();
    return 0;
}
