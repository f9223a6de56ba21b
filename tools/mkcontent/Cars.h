#pragma once
#include "Images.h"
// The thirteen cars of the content set as shapes: the meshes family builds their bodies and
// wheels from these, the objects family their records (hub positions, contact points).
namespace mkcontent {

// Mesh ids: the bodies, then the three wheel sizes.
inline constexpr int kCarBodyMesh = 19200;
inline constexpr int kCarWheelMesh = 19213;
// The workshop's cars on the podium: the bodies (+ car), then the wheels (kWorkshopWheelMesh +
// size), drawn kWorkshopCarScale times the size of the racing cars.
inline constexpr int kWorkshopCarMesh = 19260;
inline constexpr int kWorkshopWheelMesh = 19273;
inline constexpr float kWorkshopCarScale = 2.2f;
// The workshop's skin textures: paint kWorkshopSkinTexture + 2 slot, trim one more.
inline constexpr int kWorkshopSkinTexture = 19280;
// The skins' colours by skin number, as the workshop's skin buttons and the pods' car pictures
// show them, and the skin number of each skin slot (the car and the workshop world take slots).
inline constexpr Rgb kSkinColours[13] = {{220, 40, 40},   {40, 110, 230},  {250, 210, 30}, {40, 170, 70},
                                         {150, 60, 200},  {250, 130, 20},  {30, 190, 200}, {240, 90, 170},
                                         {120, 120, 130}, {250, 250, 245}, {20, 20, 30},   {140, 90, 40},
                                         {160, 230, 60}};
inline constexpr int kSkinOfSlot[13] = {10, 0, 7, 6, 3, 11, 5, 2, 8, 9, 4, 12, 1};
// The workshop tyres' own texture, and the looks of tyre types 0 to 2 that replace it.
inline constexpr int kWorkshopTyreTexture = 60465;
inline constexpr int kTyreLookTextures[3] = {60480, 60481, 60482};
// The scale the shapes below are drawn (and their wheels and contact points placed) at. The
// scripted races' timings are tuned to 1; at 1 the longer cars overlap their neighbours on the
// starting grid (10 apart across, 14 along) in the picture, not in their bounding spheres.
inline constexpr float kCarScale = 1.0f;

struct CarShape {
    const char* name;
    float length, width, height;           // the chassis
    float cabLength, cabHeight, cabShift;  // the cabin on top, shifted back by cabShift
    float nose;                            // a lower front block of this length (0: none)
    float spoiler;                         // a rear wing of this width (0: none)
    float paint[3], trim[3];
};

inline constexpr CarShape kCarShapes[13] = {
    {"fennel", 16, 8.5f, 2.5f, 7, 3, 1, 3, 0, {0.9f, 0.2f, 0.15f}, {0.95f, 0.85f, 0.2f}},
    {"gorse", 18, 9, 3, 8, 3.5f, 2, 0, 8, {0.95f, 0.75f, 0.1f}, {0.15f, 0.15f, 0.2f}},
    {"sorrel", 15, 8, 2, 5, 2.5f, 2, 4, 7, {0.2f, 0.6f, 0.25f}, {0.95f, 0.95f, 0.9f}},
    {"rowan", 17, 9, 3.5f, 9, 3, 0, 0, 0, {0.55f, 0.2f, 0.6f}, {0.9f, 0.6f, 0.9f}},
    {"vetch", 19, 9.5f, 3, 7, 3, 3, 4, 9, {0.15f, 0.35f, 0.85f}, {0.9f, 0.9f, 0.95f}},
    {"bramble", 16, 9, 4, 10, 3.5f, -1, 0, 0, {0.35f, 0.2f, 0.1f}, {0.75f, 0.2f, 0.3f}},
    {"alder", 18, 8.5f, 2.5f, 6, 2.5f, 2.5f, 5, 8, {0.95f, 0.45f, 0.1f}, {0.1f, 0.1f, 0.1f}},
    {"madder", 14, 8, 2.5f, 6, 3, 0.5f, 2, 0, {0.85f, 0.1f, 0.45f}, {1.0f, 0.9f, 0.95f}},
    {"xylem", 17, 9, 3, 8, 3, 1.5f, 3, 7, {0.1f, 0.65f, 0.65f}, {0.95f, 0.8f, 0.3f}},
    {"teasel", 16, 8.5f, 2.5f, 7, 3, 2, 3, 8, {0.6f, 0.65f, 0.7f}, {0.85f, 0.15f, 0.15f}},
    {"nettle", 15, 7.5f, 2, 5, 2.5f, 2.5f, 4, 0, {0.45f, 0.8f, 0.15f}, {0.1f, 0.3f, 0.1f}},
    {"quince", 20, 10, 4, 11, 3.5f, 0, 0, 0, {0.95f, 0.9f, 0.55f}, {0.5f, 0.35f, 0.15f}},
    {"hazel", 17, 8.5f, 3, 7, 3, 1, 3, 8, {0.7f, 0.45f, 0.25f}, {0.95f, 0.95f, 0.95f}},
};

// Front and rear wheel radius of each car: 0 small, 1 medium, 2 large.
inline constexpr int kCarWheels[13][2] = {{1, 1}, {1, 2}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {0, 1},
                                          {0, 0}, {1, 1}, {0, 1}, {0, 0}, {2, 2}, {1, 1}};
inline constexpr float kWheelRadius[3] = {2.0f, 2.5f, 3.0f};

}  // namespace mkcontent
