/*
 * Holds the guide's spoken lines as one fixed table, each row joining a control's id to the name
 * of its sound and the words to speak. The table is built the first time it is asked for and is
 * only read after that. A panel and a recorded sound meet through the id alone, so a row can be
 * reworded without touching a panel, while a changed id has to change for both.
 */
#include "ControlHelp.h"

namespace mkcontent {
namespace help {

// Hands out the same table on every call, by reference, so nothing is copied and a pointer to a
// row stays good while the program runs. The names and texts are string literals, which the rows
// point to and do not own.
const std::vector<Line>& Lines() {
    // The rows stand in id order without a gap, from 57800 (kPlay) to 57855 (kMapRace), 56 in all:
    // kBack, 57807, is the eighth row. The array constants count from 0, so kPlayers[0] is the
    // line for two players and kPlayers[2] the one for four. kEditorTools[6] has no row among the
    // editor's tools because it is kPrint, whose row stands with the race's end; a second row
    // would give id 57822 twice. A new line needs both its constant in the header and its row
    // here.
    static const std::vector<Line> lines = {
        {kPlay, "help_play", "Race! One race, the campaign, or against your friends."},
        {kTrackEditor, "help_track_editor", "Build a race track of your own."},
        {kOptions, "help_options", "Set the sound, the screen and the controls."},
        {kQuit, "help_quit", "Leave Skarvel."},
        {kSingleRace, "help_single_race", "One race against the computer drivers."},
        {kMultiplayer, "help_multiplayer", "Race against your friends, up to four of you."},
        {kCampaign, "help_campaign", "Win races around the world, and earn new cars and track pieces."},
        {kBack, "help_back", "Go back."},
        {kQuickRace, "help_quick_race", "Straight into a race."},
        {kPlayers[0], "help_two_players", "Two players race each other."},
        {kPlayers[1], "help_three_players", "Three players race each other."},
        {kPlayers[2], "help_four_players", "Four players race each other."},
        {kSoundVolume, "help_sound_volume", "Slide to set how loud the sounds are."},
        {kMusicVolume, "help_music_volume", "Slide to set how loud the music is."},
        {kEffects[0], "help_effects_low", "Fewer effects, so that the game runs faster."},
        {kEffects[1], "help_effects_medium", "Some effects."},
        {kEffects[2], "help_effects_high", "Every effect there is."},
        {kScreen640, "help_screen_640", "Play on a screen of 640 by 480."},
        {kScreen800, "help_screen_800", "Play on a screen of 800 by 600."},
        {kDevice, "help_device", "Click to choose what this player steers with: the mouse, keys or a pad."},
        {kRaceAgain, "help_race_again", "Race this track again."},
        {kLeaveRace, "help_leave_race", "Leave the race."},
        {kPrint, "help_print", "Print this screen."},
        {kRestart, "help_restart", "Start this race again from the start line."},
        {kContinue, "help_continue", "Back to the race."},
        {kNextCar, "help_next_car", "Try the next car."},
        {kNextSkin, "help_next_skin", "Paint your car another way."},
        {kNextTyres, "help_next_tyres", "Fit other tyres."},
        {kDone, "help_done", "Happy with your car? Click here."},
        {kRandom, "help_random", "Let chance pick your car, its paint and its tyres."},
        {kAboutDriver, "help_about_driver", "Meet this driver."},
        {kWorkshop, "help_workshop", "Change your car in the workshop."},
        {kStartRace, "help_start_race", "Start the race!"},
        {kNextRival, "help_next_rival", "Race against another rival here."},
        {kDriverOk, "help_driver_ok", "Click OK when you are done here."},
        {kPlayVideo, "help_play_video", "Watch this driver again."},
        {kEditorTools[0], "help_editor_theme", "Move your track to another part of the world."},
        {kEditorTools[1], "help_editor_light", "Change the light on your track."},
        {kEditorTools[2], "help_editor_eraser", "Take the eraser to remove pieces."},
        {kEditorTools[3], "help_editor_new", "Start a new track."},
        {kEditorTools[4], "help_editor_view", "Look at your track another way."},
        {kEditorTools[5], "help_editor_files", "Load, save or delete your tracks."},
        {kEditorTools[7], "help_editor_zoom", "Bring the view back."},
        {kEditorTools[8], "help_editor_drive", "Test drive your track."},
        {kEditorTools[9], "help_editor_exit", "Leave the track editor."},
        {kPaletteGroups[0], "help_group_road", "Road pieces."},
        {kPaletteGroups[1], "help_group_fun", "Fun pieces: playthings, pickup pads and the truck depot."},
        {kPaletteGroups[2], "help_group_objects", "Things to put beside the road."},
        {kSmallTrack, "help_small_track", "A small track, eight squares by eight."},
        {kBigTrack, "help_big_track", "A big track, sixteen squares by sixteen."},
        {kLoad, "help_load", "Load a track."},
        {kSave, "help_save", "Save your track."},
        {kDelete, "help_delete", "Delete a track."},
        {kListUp, "help_list_up", "Scroll the list up."},
        {kListDown, "help_list_down", "Scroll the list down."},
        {kMapRace, "help_map_race", "Click a race to drive it."},
    };
    return lines;
}

}  // namespace help
}  // namespace mkcontent
