/*
 * Collects a frame's draw requests as records that own copies of their transform, parameters and
 * text, so the caller's may go away after the call. The templates and functions here only store;
 * nothing is drawn or checked.
 */
#include "scenemixer/passes/renderlists.h"

#include "vrcore/encoding.h"

using namespace vr;

namespace {

template <class TParams>
void Append(std::vector<PlacedItem_t<TParams>>* pList, const HmdMatrix34_t& transform,
            const TParams* pParams) {
    if (pList)
        pList->push_back({transform, pParams ? *pParams : TParams{}});
}

} // namespace

// Clearing a vector keeps its memory, so refilling the lists need not allocate again.
void GraphicsDeviceItemLists::Clear() {
    renderModels.clear();
    stencilModels.clear();
    audioSources.clear();
    ltcQuads.clear();
    videoCaptureQuads.clear();
    tileFloors.clear();
}

void QueueRenderModelDraw(std::vector<RenderModelDraw_t>* pList, std::string_view svName,
                          bool bVisible, const HmdMatrix34_t& transform,
                          const RenderModelDrawParams_t* pParams) {
    if (pList)
        pList->push_back({std::string(svName), transform,
                          pParams ? *pParams : RenderModelDrawParams_t{}, bVisible});
}

void QueueAudioSourceDraw(std::vector<AudioSourceDraw_t>* pList, const HmdMatrix34_t& transform,
                          const AudioSourceParams_t* pParams, uint32_t* punChecksum) {
    Append(pList, transform, pParams);
    // Without a list nothing was queued, so the checksum stays as it is, and there is no last
    // record to read.
    if (!pList || !punChecksum)
        return;
    // Reads the record just queued instead of pParams, which may be null; the defaults are then
    // what is folded in.
    const AudioSourceParams_t& source = pList->back().params;
    *punChecksum = ComputeCRC32(*punChecksum, &transform, sizeof(transform));
    for (const std::string* psText : {&source.sName, &source.sChannel})
        *punChecksum = ComputeCRC32(*punChecksum, psText->data(), psText->size());
}

void QueueLTCQuadDraw(std::vector<LTCQuadDraw_t>* pList, const HmdMatrix34_t& transform,
                      const LTCQuadParams_t* pParams) {
    Append(pList, transform, pParams);
}

void QueueVideoCaptureQuadDraw(std::vector<VideoCaptureQuadDraw_t>* pList,
                               const HmdMatrix34_t& transform, const TargetQuad_t* pQuad) {
    Append(pList, transform, pQuad);
}

void QueueTileFloorDraw(std::vector<TileFloorDraw_t>* pList, const HmdMatrix34_t& transform,
                        bool bAntialiased, const TileFloorParams_t& params,
                        std::optional<HmdColor_t> color) {
    // A missing colour is stored as missing, so whoever draws the floor can still tell.
    if (pList)
        pList->push_back({transform, params, bAntialiased, color});
}
