// The input channel: a unique channel that owns the keyboard, mouse and joystick devices and
// publishes their state in one shared record. Consumers refresh it with CallChannel and read the
// record through slot 15.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

#include <cstddef>
#include <cstdint>

// The shared input state: 299 bytes, packed.
#pragma pack(push, 1)
struct DirectInput {
    int32_t cursorX;  // screen coordinates
    int32_t cursorY;
    int32_t deltaX;   // movement since the previous refresh
    int32_t deltaY;
    int32_t mouseValue13;
    int32_t mouseValue14;
    int32_t reserved[2];
    int32_t wheel;
    uint8_t leftButton;  // non-zero while down
    uint8_t rightButton;
    uint8_t middleButton;
    uint8_t fourthButton;
    uint8_t alt;
    uint8_t control;
    uint8_t shift;
    uint8_t keys[256];  // by DirectInput key code; bit 0x80 while down
};
#pragma pack(pop)
static_assert(sizeof(DirectInput) == 299, "DirectInput is 299 bytes");
static_assert(offsetof(DirectInput, wheel) == 32 && offsetof(DirectInput, leftButton) == 36 &&
                  offsetof(DirectInput, alt) == 40 && offsetof(DirectInput, keys) == 43,
              "DirectInput layout");

// The joystick state record (DirectInput's DIJOYSTATE layout), unless dinput.h declares it.
#ifndef TESSARK_DIJOYSTATE_DEFINED
#define TESSARK_DIJOYSTATE_DEFINED
struct DIJOYSTATE {
    LONG lX, lY, lZ;
    LONG lRx, lRy, lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[32];
};
#endif
static_assert(sizeof(DIJOYSTATE) == 80, "DIJOYSTATE is 80 bytes");

class KOX_PLUGIN_API Kox_DX8_InputChannel : public Zor_Channel {
public:
    // Input modes (slot 19).
    static constexpr int inputModeNormal = 0;
    static constexpr int inputModeNoUpdate = 1;
    static constexpr int inputModeNeverIgnore = 2;

    Kox_DX8_InputChannel();
    ~Kox_DX8_InputChannel() override;

    void CallChannel() override;  // refreshes the shared record

    virtual void InputSlot12();
    virtual void InputSlot13();
    virtual void InputSlot14();
    virtual DirectInput* GetDirectInput();          // 15: the shared record, or NULL
    virtual void InputSlot16();
    virtual DIJOYSTATE* GetJoystickState(int nr);   // 17: joystick 0 or 1, NULL when absent
    virtual void InputSlot18();
    virtual int GetInputMode();                     // 19
};
KOX_CHANNEL_TYPE(Kox_DX8_InputChannel, KOX_INPUT_CHANNEL_GUID);
