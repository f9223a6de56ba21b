// The nine user options over the settings store, with their defaults. Setting the music
// volume, the sound volume or the effects level applies it at once.
#pragma once

class CAppSettings;

class CGameOptions {
public:
    enum {
        OPTION_RESOLUTION = 0,
        OPTION_BALANCE = 1,  // music volume, 0 to 100
        OPTION_VOLUME = 2,   // sound volume, 0 to 100
        OPTION_EFFECTS_LEVEL = 3,
        OPTION_NUM_DEVICES = 4,
        OPTION_CONTROLLER1 = 5,
        OPTION_CONTROLLER2 = 6,
        OPTION_CONTROLLER3 = 7,
        OPTION_CONTROLLER4 = 8,
        OPTION_COUNT = 9
    };

    explicit CGameOptions(CAppSettings* settings);
    virtual ~CGameOptions();

    // The stored value brought into the option's range, or the default when none is stored.
    // Stored text is read as atoi reads it: "12abc" is 12, text that begins with no number 0.
    // An index outside 0..8 reads as 0.
    int Get(int index) const;
    // Stores the value (brought into range) and applies volumes and effects level; returns
    // whether the store took it. An index outside 0..8 is refused.
    bool Set(int index, int value);
    static int GetDefault(int index);
    static const char* GetName(int index);
    // The value as the option may hold it. The effects level is left as it is: a level other
    // than 0, 1 or 2 is one its manager ignores, keeping the level it has.
    static int Clamp(int index, int value);

private:
    CAppSettings* m_pSettings;
};
