#pragma once
// A screenshot of the running program's world from a camera the test places: at eye, looking at
// at, kept upright. When the environment variable keepEnv names a folder, the picture is kept
// there as "<prefix>_<n>.tga" to look at.
#include "app/App.h"
#include "engine/RenderDevice.h"
#include "program/GameManagers.h"
#include "render/CameraController.h"
#include "render/EngineMan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Returns the picture's TGA bytes (empty when the screenshot failed).
inline std::vector<char> ShootFrom(const CVector& eye, const CVector& at, const char* keepEnv,
                                   const std::string& prefix, int n) {
    CEngineMan* engine = ProgramManagers().engineMan;
    CCameraController* camera = engine->GetCameraController();
    CVector look = at - eye;
    look.Normalise();
    CVector up = look.CrossProduct(CVector(0, 1, 0)).CrossProduct(look);
    if (up.y < 0) up = up * -1.0f;
    up.Normalise();
    camera->StopMove();
    camera->SetPosition(eye);
    camera->SetOrientationNow(look, up);
    engine->RenderFrame();
    const bool shot = engine->GetDevice()->ScreenShot();
    EXPECT_TRUE(shot);
    if (!shot) return {};
    std::ifstream file("ScreenShot0.tga", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (const char* keep = std::getenv(keepEnv))
        std::filesystem::copy_file("ScreenShot0.tga",
                                   std::filesystem::path(keep) / (prefix + "_" + std::to_string(n) + ".tga"),
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove("ScreenShot0.tga");
    return bytes;
}
