#include "race/WorldRaceMan.h"

#include <algorithm>

#include "assets/PieceTables.h"
#include "render/CameraController.h"
#include "render/EngineMan.h"
#include "render/FirstScreen.h"
#include "render/ShadowMan.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

void CWorldRaceMan::StartRace(const CRaceSetup& setup, bool lapOfHonour) {
    m_lapOfHonour = lapOfHonour;
    // The first screen's stand-in scene is no part of a race.
    if (m_engine) GetFirstScreen().Hide(*m_engine);
    CWorldContent& world = Content();
    world.CreateWorld();
    m_trackLoaded = setup.trackFile[0] != 0 && world.LoadTrack(setup.trackFile, setup.trackFolder);
    m_raceStarted = true;
    LookAtStart();
}

void CWorldRaceMan::Tick(uint32_t dtMs) {
    CWorldMan::Tick(dtMs);
    if (!m_raceStarted) return;
    CWorldContent& world = Content();
    world.UpdateObjects(dtMs);
    world.StepActiveObjects(dtMs);
    world.CollideObjects(dtMs);
    world.FinishActiveObjects(dtMs);
    if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->UpdateAll();
}

void CWorldRaceMan::Deactivate() {
    m_raceStarted = false;
    CWorldMan::Deactivate();
}

void CWorldRaceMan::LookAtStart() {
    CCameraController* camera = m_engine ? m_engine->GetCameraController() : nullptr;
    CWorldGrid* grid = Content().GetWorldGrid();
    if (!camera || !grid) return;
    // The start piece, or the grid's middle when there is none; a route runs +z at rotation 0.
    const int start = CPieceTables::GetStartPieceId(Content().Services().GetWorldTheme());
    int sx = int(grid->GetWidth()) / 2, sz = int(grid->GetDepth()) / 2, rotation = 0;
    for (uint32_t z = 0; z < grid->GetDepth(); ++z)
        for (uint32_t x = 0; x < grid->GetWidth(); ++x) {
            const SWorldGridCell& c = grid->GetCell(int(x), int(z));
            if (c.piece && !c.link && c.piece->GetAssetId() == start) {
                sx = int(x);
                sz = int(z);
                rotation = std::max(c.piece->GetRotation(), 0);
            }
        }
    static const float kDx[4] = {0, 1, 0, -1}, kDz[4] = {1, 0, -1, 0};
    const CVector travel(kDx[rotation], 0, kDz[rotation]);
    const CVector centre(CWorldGrid::CellToWorldX(sx), 0, CWorldGrid::CellToWorldZ(sz));
    const CVector eye = centre - travel * 70.0f + CVector(0, 45, 0);
    CVector look = (centre + travel * 50.0f) - eye;
    look.Normalise();
    CVector up = look.CrossProduct(CVector(0, 1, 0)).CrossProduct(look);
    if (up.y < 0) up = up * -1.0f;
    up.Normalise();
    camera->StopMove();
    camera->SetPosition(eye);
    camera->SetOrientationNow(look, up);
}
