#pragma once
#include "Images.h"
// The thirteen cars of the content set as shapes: the meshes family builds their bodies and
// wheels from these, the objects family their records (hub positions, contact points).
namespace mkcontent {

// Mesh ids: the bodies, then the three wheel sizes.
inline constexpr int kCarBodyMesh = 19200;
inline constexpr int kCarWheelMesh = 19213;
// The jam truck's body mesh (its wheels are the cars' largest).
inline constexpr int kJamTruckMesh = 19320;
// The workshop's cars on the podium: the bodies (+ car), then the wheels (kWorkshopWheelMesh +
// size), drawn kWorkshopCarScale times the size of the racing cars.
inline constexpr int kWorkshopCarMesh = 19260;
inline constexpr int kWorkshopWheelMesh = 19273;
inline constexpr float kWorkshopCarScale = 3.2f;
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
// starting grid puts cars 10 apart across and 14 along, so every car with its wheels must stay
// within about 9 x 12.5 there to stand clear of its neighbours.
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
    {"fennel", 10, 7.5f, 2.2f, 4.5f, 2.6f, 0.6f, 1.8f, 0, {0.9f, 0.2f, 0.15f}, {0.95f, 0.85f, 0.2f}},
    {"gorse", 11.5f, 8, 2.6f, 5, 3, 1.2f, 0, 7, {0.95f, 0.75f, 0.1f}, {0.15f, 0.15f, 0.2f}},
    {"sorrel", 9.5f, 7, 1.8f, 3.2f, 2.2f, 1.2f, 2.4f, 6, {0.2f, 0.6f, 0.25f}, {0.95f, 0.95f, 0.9f}},
    {"rowan", 11, 8, 3, 5.8f, 2.6f, 0, 0, 0, {0.55f, 0.2f, 0.6f}, {0.9f, 0.6f, 0.9f}},
    {"vetch", 9.8f, 8, 2.6f, 4.4f, 2.6f, 1.8f, 2.2f, 7.5f, {0.15f, 0.35f, 0.85f}, {0.9f, 0.9f, 0.95f}},
    {"bramble", 10.5f, 8, 3.4f, 6.4f, 3, -0.6f, 0, 0, {0.35f, 0.2f, 0.1f}, {0.75f, 0.2f, 0.3f}},
    {"alder", 9.5f, 7.5f, 2.2f, 3.8f, 2.2f, 1.5f, 2.5f, 7, {0.95f, 0.45f, 0.1f}, {0.1f, 0.1f, 0.1f}},
    {"madder", 9.5f, 7, 2.2f, 4, 2.6f, 0.3f, 1.3f, 0, {0.85f, 0.1f, 0.45f}, {1.0f, 0.9f, 0.95f}},
    {"xylem", 10.3f, 8, 2.6f, 5, 2.6f, 0.9f, 1.7f, 6, {0.1f, 0.65f, 0.65f}, {0.95f, 0.8f, 0.3f}},
    {"teasel", 10.3f, 7.5f, 2.2f, 4.5f, 2.6f, 1.2f, 1.7f, 7, {0.6f, 0.65f, 0.7f}, {0.85f, 0.15f, 0.15f}},
    {"nettle", 9.5f, 6.8f, 1.8f, 3.2f, 2.2f, 1.5f, 2.4f, 0, {0.45f, 0.8f, 0.15f}, {0.1f, 0.3f, 0.1f}},
    {"quince", 12, 8, 3.4f, 6.6f, 3, 0, 0, 0, {0.95f, 0.9f, 0.55f}, {0.5f, 0.35f, 0.15f}},
    {"hazel", 10.5f, 7.5f, 2.6f, 4.5f, 2.6f, 0.6f, 1.5f, 7, {0.7f, 0.45f, 0.25f}, {0.95f, 0.95f, 0.95f}},
};

// Where each car's contact points stand: half the distance from the front pair to the rear pair,
// and half the distance across a pair. The cars' handling, the computer drivers' learned corner
// speeds and the scripted races' outcomes are tuned to these, which the bodies of an earlier,
// longer set of shapes gave; the shorter bodies above kept them.
inline constexpr float kCarContactSpread[13][2] = {
    {5.12f, 3.75f}, {5.76f, 4}, {4.8f, 3.5f},   {5.44f, 4},    {6.08f, 4.25f}, {5.12f, 4},    {5.76f, 3.75f},
    {4.48f, 3.5f},  {5.44f, 4}, {5.12f, 3.75f}, {4.8f, 3.25f}, {6.4f, 4.5f},   {5.44f, 3.75f}};

// Front and rear wheel radius of each car: 0 small, 1 medium, 2 large.
inline constexpr int kCarWheels[13][2] = {{1, 1}, {1, 2}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {0, 1},
                                          {0, 0}, {1, 1}, {0, 1}, {0, 0}, {2, 2}, {1, 1}};
inline constexpr float kWheelRadius[3] = {1.6f, 1.9f, 2.2f};

}  // namespace mkcontent
