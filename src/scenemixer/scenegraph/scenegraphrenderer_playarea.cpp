#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "scenemixer/scenegraph/nodes/playareanodes.h"

void CSceneGraphRenderer::Visit(sg::CPlayspaceFloorHeightAdjust&) {}
void CSceneGraphRenderer::Visit(sg::CPlayspaceCirclePerimeterInteraction&) {}
void CSceneGraphRenderer::Visit(sg::CPlayspaceCenter&) {}
void CSceneGraphRenderer::Visit(sg::CPlayspaceDrawInteraction&) {}
void CSceneGraphRenderer::Visit(sg::CPlayspaceFloorDetectionGeo&) {}
void CSceneGraphRenderer::Visit(sg::CPlayspaceDots&) {}
void CSceneGraphRenderer::Visit(sg::CPlayspaceOutline&) {}
