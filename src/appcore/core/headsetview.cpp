#include "appcore/core/headsetview.h"

#include "appcore/core/clientobjects.h"
#include "vrcore/process.h"

using namespace vr;

HeadsetViewSettings_t CVRHeadsetView::Read() const {
    const auto pState = m_objects.compositorState.Lock();
    return pState ? pState->GetHeadsetView() : HeadsetViewSettings_t{};
}

template <class Change>
void CVRHeadsetView::Write(const Change& change) {
    const auto pState = m_objects.compositorState.Lock();
    if (!pState)
        return;
    if (m_identity.bSystemProcess) {
        change(pState->systemHeadsetView);
    } else if (pState->unSceneFocusProcessId == ProcessGetCurrentId()) {
        change(pState->sceneHeadsetView);
        pState->unHeadsetViewOverrideProcessId = pState->unSceneFocusProcessId;
    }
}

void CVRHeadsetView::SetHeadsetViewSize(uint32_t unWidth, uint32_t unHeight) {
    Write([&](HeadsetViewSettings_t& view) {
        view.unWidth = std::min(unWidth, HeadsetViewSettings_t::k_unMaxWidth);
        view.unHeight = std::min(unHeight, HeadsetViewSettings_t::k_unMaxHeight);
    });
}

void CVRHeadsetView::GetHeadsetViewSize(uint32_t* punWidth, uint32_t* punHeight) {
    const HeadsetViewSettings_t view = Read();
    if (punWidth)
        *punWidth = view.unWidth;
    if (punHeight)
        *punHeight = view.unHeight;
}

void CVRHeadsetView::SetHeadsetViewMode(EHeadsetViewMode eMode) {
    Write([&](HeadsetViewSettings_t& view) { view.eMode = eMode; });
}

EHeadsetViewMode CVRHeadsetView::GetHeadsetViewMode() {
    return Read().eMode;
}

void CVRHeadsetView::SetHeadsetViewCropped(bool bCropped) {
    Write([&](HeadsetViewSettings_t& view) { view.bCropped = bCropped; });
}

bool CVRHeadsetView::GetHeadsetViewCropped() {
    return Read().bCropped;
}

float CVRHeadsetView::GetHeadsetViewAspectRatio() {
    const float flShareOfWidth = GetHeadsetViewMode() == HeadsetViewMode_Both ? 1 : 0.5f;
    const auto pTracking = m_objects.connection.GetTrackingState().Lock();
    if (!pTracking || pTracking->windowBounds.unHeight == 0)
        return 1;
    return flShareOfWidth * pTracking->windowBounds.unWidth / pTracking->windowBounds.unHeight;
}

void CVRHeadsetView::SetHeadsetViewBlendRange(float flStart, float flEnd) {
    Write([&](HeadsetViewSettings_t& view) {
        view.flBlendStart = flStart;
        view.flBlendEnd = flEnd;
    });
}

void CVRHeadsetView::GetHeadsetViewBlendRange(float* pflStart, float* pflEnd) {
    const HeadsetViewSettings_t view = Read();
    if (pflStart)
        *pflStart = view.flBlendStart;
    if (pflEnd)
        *pflEnd = view.flBlendEnd;
}
