// The screen worlds' types. The worlds themselves belong to the layers above, which make and
// delete them; the shell switches between them by type through the installed shell services.
#pragma once

// The screen-world types a game state switches to; types 1 and 3 are both the race world's.
enum {
    WORLD_TYPE_NONE = -1,
    WORLD_TYPE_WORKSHOP = 0,
    WORLD_TYPE_RACE = 1,
    WORLD_TYPE_CONSTRUCT = 2,
    WORLD_TYPE_LAP_OF_HONOUR = 3,
    WORLD_TYPE_MAIN_SCREEN = 4,
    WORLD_TYPE_MAIN_SCREEN2 = 5,
    WORLD_TYPE_PRE_RACE = 6,
    WORLD_TYPE_MAP = 7,
    WORLD_TYPE_TRACK_SELECTOR = 8,
    WORLD_TYPE_MULTIPLAYER = 9,
    WORLD_TYPE_DRIVER_INFO = 10,
    WORLD_TYPE_OPTIONS = 11,
    WORLD_TYPE_CONTROLLER = 12,
    WORLD_TYPE_VIDEO = 13,
    WORLD_TYPE_GEN = 14,
    WORLD_TYPE_COUNT = 15,
};
