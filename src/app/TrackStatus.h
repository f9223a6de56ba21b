// The track status: the first problem the route found when it was last built. The route (world)
// records it, the track editor highlights the offending piece by it and the help panel (ui)
// speaks it; it is declared here, below both, so that each names the same codes.
#pragma once

enum {
    TRACK_STATUS_NONE = 0,  // no route built yet
    TRACK_STATUS_GOOD = 1,  // no problem: the route is complete
    // The route leads into a cell without a route piece (empty, flat ground or off the marked
    // cells).
    TRACK_STATUS_NO_ROUTE_PIECE = 2,
    TRACK_STATUS_NO_START_PIECE = 3,
    // The route cannot leave a piece: its exit leads off the grid or the cell has no edge to leave
    // by (the back of the start piece too).
    TRACK_STATUS_NO_EXIT = 4,
    // A piece of the palette's track list entered from a side that does not fit it, or the start piece reached
    // from a side that does not fit its rotation.
    TRACK_STATUS_WRONG_SIDE = 5,
    TRACK_STATUS_ONE_WAY_AGAINST = 6,  // a one-way piece entered against its direction
    TRACK_STATUS_RAMP_AGAINST = 7,     // a ramp facing the route at a height it cannot take
    // A height step upwards without a fitting ramp, or a piece that fits any way in the sequence.
    TRACK_STATUS_HEIGHT_STEP = 8,
    TRACK_STATUS_JUMP_TOO_LOW = 9,    // a jump piece lower than the piece before it
    TRACK_STATUS_RAISED_GROUND = 10,  // the route runs into raised ground without a route piece
    // As TRACK_STATUS_WRONG_SIDE for a piece of the palette's special list, or a special piece
    // above slot 6 reached.
    TRACK_STATUS_SPECIAL_PIECE = 11,
    // As TRACK_STATUS_WRONG_SIDE for an object of the palette's asset list, or any such reached.
    TRACK_STATUS_PLACED_OBJECT = 12,
};
