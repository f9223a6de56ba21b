// One message of the event manager: an id, a serial number and four parameters.
#pragma once

#include <cstdint>

// Ids with a meaning in the game (plain integers; see EventMan.h for how each is delivered).
enum {
    ZANKMSG_MOUSE_MOVED = 1,
    ZANKMSG_MOUSE_CLICKED = 2,
    ZANKMSG_HIDE_POINTER = 3,
    ZANKMSG_SHOW_POINTER = 4,
    ZANKMSG_KEY_DOWN = 6,
    ZANKMSG_SET_POINTER_IMAGE = 7,
    ZANKMSG_UI_MOUSE_CLICKED = 10,
    ZANKMSG_UI_MOUSE_MOVED = 11,
    ZANKMSG_EDITOR_MOUSE_CLICKED = 21,
    ZANKMSG_INPUT_PLAYBACK_ENDED = 31,
    ZANKMSG_STATE_LOADSAVE_DEACTIVATED = 33,
    ZANKMSG_STATE_LOADSAVE_ACTIVATED = 34,
    ZANKMSG_EDITOR_NEXT_VIEW = 44,
    ZANKMSG_EDITOR_ADD_MODE = 49,
    ZANKMSG_EDITOR_ERASE_MODE = 50,
    ZANKMSG_EDITOR_NEW_TRACK = 51,
    ZANKMSG_EDITOR_THEME_CHANGED = 54,
    ZANKMSG_EDITOR_RESET_VIEW2 = 55,
    ZANKMSG_EDITOR_RESET_VIEW = 56,
    ZANKMSG_QUIT = 100,
};

// The mouse button of a press, a release and the click messages (their parameter 2).
enum {
    MOUSE_BUTTON_LEFT = 0,
    MOUSE_BUTTON_RIGHT = 2,
};

class CMessage {
public:
    static constexpr int kMaxId = 200;  // ids run from 0 to kMaxId - 1

    // Id 0, parameters 0, a new serial number.
    CMessage();
    // Id and four parameters; a new serial number.
    CMessage(int id, double p0, double p1 = 0.0, double p2 = 0.0, double p3 = 0.0);
    // Id and the parameters' bytes as eight 32-bit words, low word first; a new serial number.
    CMessage(int id, const uint32_t words[8]);
    // Copies keep the serial number of their original.
    CMessage(const CMessage& other);
    CMessage& operator=(const CMessage& other);
    virtual ~CMessage();

    void Copy(const CMessage& other);
    int GetType() const { return m_iId; }
    int GetSerial() const { return m_iSerial; }
    // Parameter 0 to 3; 0 for any other index.
    double GetParam(int index) const;
    // A parameter that carried a 32-bit integer (coordinate, key code, button), as that integer.
    int GetParamInt(int index) const;

    bool operator==(const CMessage& other) const { return m_iSerial == other.m_iSerial; }

private:
    static int s_iNextSerial;

    int m_iId = 0;
    int m_iSerial = 0;
    double m_dParams[4] = {0.0, 0.0, 0.0, 0.0};
};
