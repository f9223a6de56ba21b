#pragma once
// The lines the guide speaks when the pointer rests on a front-end control with help on (data
// 139 of the control in its panel's data file): what the control does, in a few words. One
// table for every panel family: the panel writers store the ids, the sounds family voices them.
#include <vector>

namespace mkcontent {
namespace help {

// Lines shared by the controls of several panels.
constexpr int kBack = 57807;
constexpr int kPrint = 57822;
constexpr int kLeaveRace = 57821;

// The main menu.
constexpr int kPlay = 57800, kTrackEditor = 57801, kOptions = 57802, kQuit = 57803;
// The play menu.
constexpr int kSingleRace = 57804, kMultiplayer = 57805, kCampaign = 57806, kQuickRace = 57808;
// The multiplayer menu: two, three and four players.
constexpr int kPlayers[3] = {57809, 57810, 57811};
// The options.
constexpr int kSoundVolume = 57812, kMusicVolume = 57813;
constexpr int kEffects[3] = {57814, 57815, 57816};
constexpr int kScreen640 = 57817, kScreen800 = 57818, kDevice = 57819;
// The race's end and its pause.
constexpr int kRaceAgain = 57820, kRestart = 57823, kContinue = 57824;
// The workshop.
constexpr int kNextCar = 57825, kNextSkin = 57826, kNextTyres = 57827, kDone = 57828, kRandom = 57829;
// The pre-race pods.
constexpr int kAboutDriver = 57830, kWorkshop = 57831, kStartRace = 57832, kNextRival = 57833;
// The driver information.
constexpr int kDriverOk = 57834, kPlayVideo = 57835;
// The track editor's tools, by tool: theme, light, eraser, new, view, files, print, zoom, test
// drive, exit; its palette's three groups.
constexpr int kEditorTools[10] = {57836, 57837, 57838, 57839, 57840, 57841, kPrint, 57842, 57843, 57844};
constexpr int kPaletteGroups[3] = {57845, 57846, 57847};
// The editor's new-track and track-file boxes.
constexpr int kSmallTrack = 57848, kBigTrack = 57849;
constexpr int kLoad = 57850, kSave = 57851, kDelete = 57852;
// The track file screen's list arrows.
constexpr int kListUp = 57853, kListDown = 57854;
// The world map's race buttons.
constexpr int kMapRace = 57855;

struct Line {
    int id;
    const char* name;  // the file name, in sounds\speech
    const char* text;
};
// Every line above, once.
const std::vector<Line>& Lines();

}  // namespace help
}  // namespace mkcontent
