/*
 * Range-checked conversions that signal a bad input by value: id 60012 gives index 12, 60013 gives
 * -1, and letter index 9 gives 0.
 */
#include "race/Characters.h"

int GetCarIndexFromId(int id) {
    return id >= kFirstCarId && id < kFirstCarId + kCharacterCount ? id - kFirstCarId : -1;
}

int GetCharacterCarIndex(int character) {
    const int id = GetCharacterCarId(character);
    return id < 0 ? -1 : id - kFirstCarId;
}

int GetCampaignLetterFlag(int index) {
    return index >= 0 && index < 9 ? CampaignLetterToFlag(kCampaignLetters[index]) : 0;
}
