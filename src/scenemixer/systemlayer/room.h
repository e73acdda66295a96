#pragma once

#include "scenemixer/context/outputcontrols.h"
#include "scenemixer/passes/renderframestate.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "tandril/events.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <atomic>
#include <vector>

/// How the play-area bounds are drawn, from the section "collisionBounds".
struct CollisionBoundsSettings_t {
    int32_t nStyle = 0;
    bool bGroundPerimeterOn = false;
    bool bCenterMarkerOn = false;
    bool bPlaySpaceOn = false;
    float flFadeDistance = 0.7f;         ///< Metres from a wall at which it starts to show.
    float flWallHeight = 2.4f;           ///< Metres.
    vr::HmdColor_t color{0, 1, 1, 0.6f}; ///< Linear.

    static CollisionBoundsSettings_t Read();
};

/// The floor grid, the play area's rectangle on the floor, and the walls of the play area, which
/// fade in as the user comes near them. The render thread only.
class CRoom {
public:
    explicit CRoom(CSharedBlock<SystemLayerSharedState_t>& sharedState)
        : m_sharedState(sharedState) {
        m_settingsChanged.Raise();
    }

    /// The main thread notes that the settings have changed.
    void ProcessEvent(const vr::VREvent_t& event);
    /// Before the frame, when they have.
    void ReadChangedSettings();
    /// The main thread, after writing the settings of the bounds.
    void NoteSettingsChanged() { m_settingsChanged.Raise(); }
    /// The main thread: nothing, lines, or only the circles that "showGridCircles" adds.
    void CycleGridMode();
    /// Lets the client work out how far each wall shows in this frame, then draws them. Without
    /// a stage, adds the grid and puts the sky on its dome.
    void BuildFrame(const RenderFrameState& frame, SystemLayerFrameParams& params);

private:
    enum EGridFlag : uint32_t {
        GridFlag_Circles = 0x2,
        GridFlag_Lines = 0x4,
        GridFlag_PlayArea = 0x10, ///< In every mode.
        GridFlag_SkyDome = 0x80,
    };
    static constexpr int32_t k_nGridModeCount = 3;

    uint32_t GetGridFlags(bool bSkybox) const;
    /// The model that a client shows in place of the grid and the sky dome.
    static void AddStage(const RenderFrameState& frame, const StageOverride_t& stage,
                         SystemLayerFrameParams& params);
    /// The grid that the flags show, or none without them.
    void SetGrid(SystemLayerFrameParams& params, uint32_t unFlags);
    void AddPlayArea(SystemLayerFrameParams& params, uint32_t unFlags) const;
    void AddWalls(SystemLayerFrameParams& params);

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CRequestFlag m_settingsChanged;
    CollisionBoundsSettings_t m_bounds;
    vr::HmdColor_t m_gridColor{};     ///< Linear, of the grid's lines.
    vr::HmdColor_t m_floorColor{};    ///< Linear, of the grid's circles on the floor.
    vr::HmdColor_t m_playAreaColor{}; ///< Linear.
    bool m_bGridCircles = false;
    bool m_bSkyDome = false;
    float m_flHorizonHeight = 0; ///< Metres above the floor.
    std::atomic<int32_t> m_nGridMode = 1;
    /// The grid's lines and circles, made again only when which of them show changes: they are
    /// some thousands of vertices.
    std::vector<CSimpleDraw::Batch_t> m_grid;
    uint32_t m_unGridShown = 0;        ///< The flags of the parts that m_grid holds.
    CRequestFlag m_boundsChanged;      ///< The play area was set up or reloaded.
    std::vector<float> m_boundsAlphas; ///< Read from the block in each frame; kept for its room.
};
