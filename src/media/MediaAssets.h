#pragma once
// How the asset manager turns the bytes of a sound or music asset into its object: the game
// program installs these as the asset manager's sound and music services.
#include <cstddef>
#include <cstdint>

class CSound;
class CMusic;

// Null when the bytes are no playable WAVE (the asset manager then treats the sound as missing).
CSound* OpenSoundAsset(int id, const std::uint8_t* data, std::size_t size);
void DeleteSoundAsset(CSound* sound);
// Null when the bytes are no well-formed MIDI file.
CMusic* LoadMusicAsset(int id, const std::uint8_t* data, std::size_t size);
void DeleteMusicAsset(CMusic* music);
