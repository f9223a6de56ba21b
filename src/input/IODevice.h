// A player's controller: one input device read once per update into the player's controls
// record, the 16 bytes a human driver hands to its car. Three kinds: keyboard, mouse and joystick;
// the joystick also plays force-feedback effects.
#pragma once

#include "platform/input.h"

#include <array>
#include <cstdint>
#include <memory>

// The driver controls record.
struct CControlState {
    std::int32_t iButtons = 0;      // byte 0 the action button, byte 1 the second; non-zero pressed
    std::int32_t iSteering = 0;     // -127 full right .. 127 full left, 0 straight
    std::int32_t iThrottle = -127;  // -127 released .. 127 full
    std::int32_t iBrake = -127;     // -127 released .. 127 full

    int ActionButton() const { return iButtons & 0xFF; }
    int SecondButton() const { return (iButtons >> 8) & 0xFF; }
    bool operator==(const CControlState&) const = default;
};
static_assert(sizeof(CControlState) == 16);

class CIODevice {
public:
    enum { KIND_BASE = -1, KIND_MOUSE = 0, KIND_KEYBOARD = 1, KIND_JOYSTICK = 2 };
    // The mapping: five pairs of a code and a flag.
    enum {
        MAP_ACTION = 0,
        MAP_SECOND = 1,
        MAP_STEERING = 2,
        MAP_STEERING_INVERT = 3,
        MAP_STEERING2 = 4,  // keyboard: the steer-left key
        MAP_UNUSED = 5,
        MAP_THROTTLE = 6,
        MAP_THROTTLE_INVERT = 7,
        MAP_BRAKE = 8,
        MAP_BRAKE_INVERT = 9,
        MAP_COUNT = 10
    };
    using Mapping = std::array<int, MAP_COUNT>;
    // Entries of the ranges and of the controls record.
    enum { ENTRY_STEERING = 1, ENTRY_THROTTLE = 2, ENTRY_BRAKE = 3 };
    // Recording and playback use the error manager's channel 11 + player: one record a poll,
    // the controls record as four little-endian 32-bit integers.
    static constexpr int kRecordChannelBase = 11;
    static constexpr std::size_t kRecordSize = 16;
    // Buffered events a device keeps between two reads.
    static constexpr int kBufferSize = 16;

    static const Mapping kKeyboardDefault;
    static const Mapping kJoystickDefault;
    static const Mapping kMouseDefault;

    // Opens the attached device, makes the device of its kind and initialises it; null when the
    // device is not there, of another kind, or refuses its set-up.
    static std::unique_ptr<CIODevice> CreateDevice(const pf::InputGuid& guid, pf::InputSystem* input,
                                                   int player);

    virtual ~CIODevice();
    CIODevice(const CIODevice&) = delete;
    CIODevice& operator=(const CIODevice&) = delete;

    virtual bool IsValid() const { return m_pDevice != nullptr; }
    // Reads the device (or the playback channel) into the controls record.
    virtual void Poll(int ms);
    // False, changing nothing, when a code is outside the device's state.
    virtual bool SetMapping(const Mapping& mapping);
    virtual void ResetRanges();
    virtual void Vibrate(int durationUs) { (void)durationUs; }
    virtual void PlayDirectionalForce(int x, int y, int z, int gain) {
        (void)x, (void)y, (void)z, (void)gain;
    }
    virtual void SetConstantForce(int gain) { (void)gain; }
    virtual bool Init(std::unique_ptr<pf::InputDevice> device) = 0;
    virtual bool CreateEffects() { return false; }
    virtual bool ReadLive(int ms) = 0;

    // True acquires (and remakes the effects of a force-feedback device), false lets go; whether
    // the device took the call.
    bool SetAcquired(bool on);
    CControlState GetState() const { return m_state; }
    void SetSteering(int value) { m_state.iSteering = value; }
    bool StartRecording();
    bool StartPlayback();
    void StopRecordOrPlayback();
    // The value clamped into [minimum, maximum], spread over -127..127 unless that is the range
    // already, negated when invert is set.
    static int Scale(int value, int minimum, int maximum, bool invert);
    // A controls record as recorded, and back. A record read from a file is outside bytes: the
    // buttons keep their two bytes and the axes are held to -127..127, so a damaged recording
    // drives a car no harder than a device can.
    static void EncodeRecord(const CControlState& state, std::uint8_t out[kRecordSize]);
    static CControlState DecodeRecord(const std::uint8_t in[kRecordSize]);

    int GetKind() const { return m_iKind; }
    int GetPlayer() const { return m_cPlayer; }
    const Mapping& GetMapping() const { return m_mapping; }
    bool HasForceFeedback() const { return m_bForceFeedback; }
    bool IsRecording() const { return m_bRecording; }
    bool IsPlayingBack() const { return m_bPlayback; }
    int GetRangeMin(int entry) const { return (entry >= 0 && entry < 4) ? m_rangeMin[entry] : 0; }
    int GetRangeMax(int entry) const { return (entry >= 0 && entry < 4) ? m_rangeMax[entry] : 0; }
    pf::InputDevice* GetInputDevice() const { return m_pDevice.get(); }

protected:
    explicit CIODevice(int kind) : m_iKind(kind) {}

    // Whether a code may index this kind's state.
    bool IsValidCode(int code) const;
    // The buffered events and the immediate state, re-acquiring once the device was lost; false
    // when the device cannot be read now (the record then keeps its last values, or is released
    // when the device was unplugged).
    bool ReadDevice(pf::InputEvent* events, int& count, void* state, std::size_t size);
    // Takes the device and sets it up as a shared, buffered one in the format; false if it refuses.
    bool InitShared(std::unique_ptr<pf::InputDevice> device, pf::InputFormat format);
    // All buttons up, straight, no throttle, no brake.
    void ReleaseControls();
    int ScaleEntry(int value, int entry, int invertIndex) const {
        return Scale(value, m_rangeMin[entry], m_rangeMax[entry], m_mapping[invertIndex] != 0);
    }

    std::unique_ptr<pf::InputDevice> m_pDevice;
    Mapping m_mapping{};
    bool m_bForceFeedback = false;
    signed char m_cPlayer = 0;
    bool m_bRecording = false;
    bool m_bPlayback = false;
    CControlState m_state{0, 0, 0, 0};
    int m_rangeMin[4] = {};
    int m_rangeMax[4] = {};
    int m_iKind = KIND_BASE;

private:
    bool Read(bool buffered, pf::InputEvent* events, int& count, void* state, std::size_t size);
};

class CIOKeyboard : public CIODevice {
public:
    CIOKeyboard();
    bool Init(std::unique_ptr<pf::InputDevice> device) override;
    bool ReadLive(int ms) override;
};

class CIOMouse : public CIODevice {
public:
    CIOMouse();
    bool Init(std::unique_ptr<pf::InputDevice> device) override;
    bool ReadLive(int ms) override;
};

class CIOJoyStick : public CIODevice {
public:
    CIOJoyStick();
    ~CIOJoyStick() override;
    bool Init(std::unique_ptr<pf::InputDevice> device) override;
    bool ReadLive(int ms) override;
    bool CreateEffects() override;
    void Vibrate(int durationUs) override;
    void PlayDirectionalForce(int x, int y, int z, int gain) override;
    void SetConstantForce(int gain) override;

private:
    void ReleaseEffects();

    std::unique_ptr<pf::InputEffect> m_pPush;       // directional push
    std::unique_ptr<pf::InputEffect> m_pSteady;     // steady force
    std::unique_ptr<pf::InputEffect> m_pVibration;  // vibration
};
