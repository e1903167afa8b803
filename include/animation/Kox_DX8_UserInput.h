// A float value read from the keyboard, the mouse or a joystick: keys and buttons yield the true
// or false value, axes and positions a number. The state comes from the unique input channel.
// Virtual operations in their fixed slot order (19 on).
#pragma once

#include <PluginKit.h>
#include <values/Kox_DX8_InputChannel.h>
#include <values/Kox_FloatChannel.h>

#include <windows.h>

#include <cstdint>

class Kox_DX8_DirectGraphicsChannel;

// 7C0A1E01-5A00-4C00-8000-000000000118
inline constexpr GUID KOX_DX8_USERINPUT_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x18}};

class KOX_PLUGIN_API Kox_DX8_UserInput : public Kox_FloatChannel {
public:
    Kox_DX8_UserInput();
    ~Kox_DX8_UserInput() override;

    bool SaveChannel(ZorFileSaver& saver) override;                              // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;  // 6
    void DoDependencyInit(Zor_List* list) override;                              // 11
    float GetFloat() override;                                                   // 12

    virtual float GetUserKeyBoardInputInformation();      // 19
    virtual float GetMouseInformation();                  // 20
    virtual float GetTrueValue();                         // 21
    virtual void SetTrueValue(float value);               // 22
    virtual float GetFalseValue();                        // 23
    virtual void SetFalseValue(float value);              // 24
    virtual int GetInfoType();                            // 25
    virtual void SetInfoType(int type);                   // 26
    virtual int GetInfoValue();                           // 27
    virtual void SetInfoValue(int value);                 // 28
    virtual float GetCameraRelativeDeltaX();              // 29
    virtual float GetCameraRelativeDeltaY();              // 30
    virtual float GetExtraKeyInformation();               // 31
    virtual float GetJoystickInformation(int joystick);   // 32
    virtual float GetAnyKeyInformation();                 // 33
    virtual bool GetAlwaysCapture();                      // 34
    virtual void SetAlwaysCapture(bool capture);          // 35
    virtual bool GetUseKeyConversion();                   // 36
    virtual void SetUseKeyConversion(bool use);           // 37
    virtual DirectInput* GetDirectInputInfo();            // 38
    virtual bool GetIfCASPressed();                       // 39
    virtual void SetSwitchEditRunMode();                  // 40
    virtual bool GetIfNoUpdate();                         // 41
    virtual DWORD GetDx8KeyFromVirtualKey(DWORD virtualKey);  // 42

protected:
    // The input channel's record after a refresh; NULL without one.
    DirectInput* Refresh();
    Kox_DX8_DirectGraphicsChannel* DeviceChannel();
    float Edge(bool down, bool pressEdge);

    int32_t InfoType;
    int32_t InfoValue;
    float TrueValue;
    float FalseValue;
    Kox_DX8_InputChannel* inputChannel;            // not owned
    Kox_DX8_DirectGraphicsChannel* directGraphics;  // fetched on first need; not owned
    bool edgeArmed;
    bool AlwaysCapture;
    bool editorWindow;
    bool editRunSwitch;
    HKL keyboardLayout;
    uint32_t convertedKey;
    bool convertedKeyValid;
    bool UseKeyConversion;
};
KOX_CHANNEL_TYPE(Kox_DX8_UserInput, KOX_DX8_USERINPUT_GUID);
