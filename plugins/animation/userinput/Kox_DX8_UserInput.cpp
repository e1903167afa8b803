/*
 * Turns one chosen keyboard, mouse or joystick reading into the value of a float channel. GetFloat
 * picks a reader by InfoType, and all but the any-key reader then use InfoValue to pick the key,
 * button or axis. The readers call Refresh, which runs the input channel before its state is used,
 * and ask GetIfNoUpdate whether input is to be ignored. On/off readings come back as TrueValue or
 * FalseValue, measured ones as plain numbers. The converted key code is cached, so code that
 * changes InfoValue or UseKeyConversion must clear convertedKeyValid.
 */
#include <animation/Kox_DX8_UserInput.h>

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <values/ValueChunks.h>
#include <values/VirtualKeyTable.h>

#include <d3dx8math.h>
#include <windows.h>
#include <winuser_shim.h>

#include <cstring>

namespace {

// Any nonzero byte counts as down here, while key codes and joystick buttons are tested by their
// high bit, 0x80.
bool Down(uint8_t byte) { return byte != 0; }

}  // namespace

Kox_DX8_UserInput::Kox_DX8_UserInput()
    : InfoType(1),
      InfoValue(0),
      TrueValue(1.0f),
      FalseValue(0.0f),
      inputChannel(nullptr),
      directGraphics(nullptr),
      edgeArmed(true),
      AlwaysCapture(true),
      editorWindow(false),
      editRunSwitch(false),
      keyboardLayout(nullptr),
      convertedKey(0),
      convertedKeyValid(false),
      UseKeyConversion(true) {
    SetChannelName("DX8 UserInput");
    inputChannel = kox::UniqueChannel<Kox_DX8_InputChannel>(engine);
    // The object stays usable after this error: Refresh then returns null and the readers fall
    // back to their idle values.
    if (!inputChannel) ReportError("DX8 UserInput: Error creating unique channel");
    SetChildCreationCount(0);
    HWND window = engine ? engine->GetWindowHandle() : nullptr;
    if (window) {
        char name[260] = {};
        // An exact class name match sets editorWindow, which exempts the object from the focus
        // test in GetFloat.
        if (GetClassNameA(window, name, (int)sizeof name) > 0 &&
            std::strcmp(name, "Tessark Editor") == 0)
            editorWindow = true;
    }
    editRunSwitch = false;
    // Zero asks for the calling thread's layout. It is taken once, so key conversion keeps using
    // this layout if the user switches later.
    keyboardLayout = GetKeyboardLayout(0);
}

Kox_DX8_UserInput::~Kox_DX8_UserInput() = default;

bool Kox_DX8_UserInput::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    unsigned char block[4];
    bool ok = saver.SaveInt32("DIIT", InfoType);
    // The call stands before "&& ok" so that a failed chunk does not stop the later ones from
    // being written; one failure still makes the result false.
    ok = saver.SaveInt32("DIIV", InfoValue) && ok;
    kox_values::PutFloats(&TrueValue, 1, block);
    ok = saver.SaveChunk("DITV", block, 4) && ok;
    kox_values::PutFloats(&FalseValue, 1, block);
    ok = saver.SaveChunk("DIFV", block, 4) && ok;
    ok = saver.SaveByte("DIAC", AlwaysCapture ? 1 : 0) && ok;
    ok = saver.SaveByte("DIKC", UseKeyConversion ? 1 : 0) && ok;
    return ok;
}

// A chunk that is absent leaves its member as it was, and the load still succeeds. Only the base
// class can make it fail.
bool Kox_DX8_UserInput::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    int32_t value = 0;
    if (reader.ReadInt32("DIIT", &value)) InfoType = value;
    if (reader.ReadInt32("DIIV", &value)) {
        InfoValue = value;
        // The member is set directly, not through SetInfoValue, so the cached key has to be
        // dropped here as well.
        convertedKeyValid = false;
    }
    unsigned char block[4] = {};
    if (reader.ReadBlock("DITV", block, 4)) kox_values::GetFloats(block, 1, &TrueValue);
    std::memset(block, 0, sizeof block);
    if (reader.ReadBlock("DIFV", block, 4)) kox_values::GetFloats(block, 1, &FalseValue);
    uint8_t flag = 0;
    if (reader.ReadByte("DIAC", &flag)) AlwaysCapture = flag != 0;
    if (reader.ReadByte("DIKC", &flag)) {
        UseKeyConversion = flag != 0;
        convertedKeyValid = false;
    }
    return true;
}

void Kox_DX8_UserInput::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_INPUT_CHANNEL_GUID, list);
    AddChannelGuidDepend(KOX_FLOAT_CHANNEL_GUID, list);
}

float Kox_DX8_UserInput::GetFloat() {
    // Returning the stored value also keeps Edge from running again, which would use up a press.
    if (!CheckRenderCount()) return floatValue;
    // Without focus the last value is held; it does not drop to FalseValue.
    if (!AlwaysCapture && !editorWindow && GetFocus() != GetForegroundWindow()) return floatValue;
    switch (InfoType) {
    case 0: floatValue = GetUserKeyBoardInputInformation(); break;
    case 1: floatValue = GetMouseInformation(); break;
    case 2: floatValue = GetExtraKeyInformation(); break;
    case 3: floatValue = GetJoystickInformation(0); break;
    case 4: floatValue = GetJoystickInformation(1); break;
    case 5: floatValue = GetAnyKeyInformation(); break;
    default: break;
    }
    return floatValue;
}

DirectInput* Kox_DX8_UserInput::Refresh() {
    if (!inputChannel) return nullptr;
    inputChannel->CallChannel();
    return inputChannel->GetDirectInput();
}

Kox_DX8_DirectGraphicsChannel* Kox_DX8_UserInput::DeviceChannel() {
    // Looked up on first use. A null result is not remembered as final, so the next call tries
    // again.
    if (!directGraphics) directGraphics = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
    return directGraphics;
}

// Mode 2 lets input through whatever the switch says. Otherwise mode 1 blocks input and other
// modes pass it, and editRunSwitch reverses that: with the switch set, mode 0 blocks and mode 1
// passes.
bool Kox_DX8_UserInput::GetIfNoUpdate() {
    // Without an input channel there is no mode to ask: input counts as normal.
    const int mode = inputChannel ? inputChannel->GetInputMode() : 0;
    if (mode == 2) return false;
    bool noUpdate = mode == 1;
    if (editRunSwitch) noUpdate = !noUpdate;
    return noUpdate;
}

float Kox_DX8_UserInput::GetUserKeyBoardInputInformation() {
    if (GetIfNoUpdate()) return FalseValue;
    DirectInput* state = Refresh();
    if (!state) return FalseValue;
    uint32_t code = (uint32_t)InfoValue;
    if (UseKeyConversion) {
        if (!convertedKeyValid) {
            const uint32_t c = (uint32_t)InfoValue;
            switch (c) {
            // These are the DirectInput codes of the left and right Ctrl, Shift and Alt keys. The
            // mapping below does not tell left from right, so they bypass it.
            case 0x1D: case 0x2A: case 0x36: case 0x38: case 0x9D: case 0xB8:
                convertedKey = c;
                break;
            default: {
                // The layout decides which key the scan code means: on a German layout 0x15 gives
                // virtual key Z, and the table then supplies the code for Z.
                const UINT vk = MapVirtualKeyExA(c, MAPVK_VSC_TO_VK, keyboardLayout);
                const DWORD converted = vk == 0 ? c : GetDx8KeyFromVirtualKey(vk);
                // A key the table lacks keeps its code (Scroll Lock, numeric pad 5), and so does
                // a numeric-pad key the layout answers for with its grey twin (numeric pad 7 is
                // Home without Num Lock): the extended bit must agree.
                const bool known = vk != 0 && kox::DikOfVirtualKey(vk) != 0;
                // XOR keeps the extended bit only where the two codes differ in it. Numeric pad 7
                // is 0x47 and Home is 0xC7, so the original 0x47 is kept.
                convertedKey = known && ((converted ^ c) & kox::extendedKeyBit) == 0 ? converted : c;
                break;
            }
            }
            convertedKeyValid = true;
        }
        code = convertedKey;
    }
    // The range test guards the array index. A negative InfoValue turns into a huge unsigned
    // number, so -1 reads as FalseValue.
    return code < 256 && (state->keys[code] & 0x80) ? TrueValue : FalseValue;
}

// Gives TrueValue once per change, then FalseValue until the opposite state arms it again. With
// pressEdge set, the readings up, down, down, up, down give false, true, false, false, true. The
// mouse's press and release cases share the one flag.
float Kox_DX8_UserInput::Edge(bool down, bool pressEdge) {
    const bool active = pressEdge ? down : !down;
    if (active) {
        if (edgeArmed) {
            edgeArmed = false;
            return TrueValue;
        }
        return FalseValue;
    }
    edgeArmed = true;
    return FalseValue;
}

float Kox_DX8_UserInput::GetMouseInformation() {
    DirectInput* state = Refresh();
    const bool ignored = GetIfNoUpdate() || !state;
    // Deltas, wheel and positions must idle at 0, because FalseValue can be set to any number and
    // would look like movement.
    const bool number = InfoValue == 2 || InfoValue == 3 || InfoValue == 6 ||
                        (InfoValue >= 11 && InfoValue <= 16);
    if (ignored) return number ? 0.0f : FalseValue;
    auto button = [this](uint8_t b) { return Down(b) ? TrueValue : FalseValue; };
    switch (InfoValue) {
    case 0: return button(state->leftButton);
    case 1: return button(state->rightButton);
    case 2: return (float)state->deltaX;
    case 3: return (float)state->deltaY;
    case 4: return Edge(Down(state->leftButton), true);
    case 5: return Edge(Down(state->rightButton), true);
    case 6: return (float)state->wheel;
    case 7: return button(state->middleButton);
    case 8: return button(state->fourthButton);
    case 9: return Edge(Down(state->leftButton), false);
    case 10: return Edge(Down(state->rightButton), false);
    case 11: return (float)state->cursorX;
    case 12: return (float)state->cursorY;
    case 13: return (float)state->mouseValue13;
    case 14: return (float)state->mouseValue14;
    case 15:
    case 16: {
        POINT p{state->cursorX, state->cursorY};
        // Converts the screen position to the present window's client area. Without a graphics
        // channel the point stays unconverted.
        if (Kox_DX8_DirectGraphicsChannel* dg = DeviceChannel()) ScreenToClient(dg->GetPresentWindow(), &p);
        return (float)(InfoValue == 15 ? p.x : p.y);
    }
    default: return FalseValue;
    }
}

float Kox_DX8_UserInput::GetTrueValue() { return TrueValue; }
void Kox_DX8_UserInput::SetTrueValue(float value) { TrueValue = value; }
float Kox_DX8_UserInput::GetFalseValue() { return FalseValue; }
void Kox_DX8_UserInput::SetFalseValue(float value) { FalseValue = value; }
int Kox_DX8_UserInput::GetInfoType() { return InfoType; }
void Kox_DX8_UserInput::SetInfoType(int type) { InfoType = type; }
int Kox_DX8_UserInput::GetInfoValue() { return InfoValue; }

void Kox_DX8_UserInput::SetInfoValue(int value) {
    InfoValue = value;
    convertedKeyValid = false;
}

// Treats the mouse move as a vector on the x/z plane, turns it by the inverse camera matrix and
// returns its x part. It does not call Refresh, so it uses the state left by the last update.
float Kox_DX8_UserInput::GetCameraRelativeDeltaX() {
    DirectInput* state = inputChannel ? inputChannel->GetDirectInput() : nullptr;
    Kox_DX8_DirectGraphicsChannel* dg = DeviceChannel();
    if (!state || !dg) return 0.0f;
    D3DXMATRIX camera = dg->GetCameraMatrix(), c;
    // The inverse call returns null for a matrix that cannot be inverted; identity then leaves the
    // move unturned.
    if (!D3DXMatrixInverse(&c, nullptr, &camera)) D3DXMatrixIdentity(&c);
    // TransformCoord adds the translation row, so it is cleared to keep the camera's position out
    // of the result.
    c._41 = c._42 = c._43 = 0.0f;
    // Mouse y grows downwards, hence the minus. Deltas of 20 and 10 give (1, 0, -0.5), which an
    // identity camera leaves unchanged.
    const D3DXVECTOR3 v((float)state->deltaX * 0.05f, 0.0f, -(float)state->deltaY * 0.05f);
    D3DXVECTOR3 w;
    D3DXVec3TransformCoord(&w, &v, &c);
    return w.x;
}

// Same calculation as GetCameraRelativeDeltaX but returning z; keep the scale and signs of both
// alike, since together they form one vector.
float Kox_DX8_UserInput::GetCameraRelativeDeltaY() {
    DirectInput* state = inputChannel ? inputChannel->GetDirectInput() : nullptr;
    Kox_DX8_DirectGraphicsChannel* dg = DeviceChannel();
    if (!state || !dg) return 0.0f;
    D3DXMATRIX camera = dg->GetCameraMatrix(), c;
    if (!D3DXMatrixInverse(&c, nullptr, &camera)) D3DXMatrixIdentity(&c);
    c._41 = c._42 = c._43 = 0.0f;
    const D3DXVECTOR3 v((float)state->deltaX * 0.05f, 0.0f, -(float)state->deltaY * 0.05f);
    D3DXVECTOR3 w;
    D3DXVec3TransformCoord(&w, &v, &c);
    return w.z;
}

float Kox_DX8_UserInput::GetExtraKeyInformation() {
    DirectInput* state = Refresh();
    if (GetIfNoUpdate() || !state) return FalseValue;
    switch (InfoValue) {
    case 0: return Down(state->control) ? TrueValue : FalseValue;
    case 1: return Down(state->alt) ? TrueValue : FalseValue;
    case 2: return Down(state->shift) ? TrueValue : FalseValue;
    default: return FalseValue;
    }
}

float Kox_DX8_UserInput::GetJoystickInformation(int joystick) {
    // Called only to run the input channel; the joystick state is fetched separately below.
    Refresh();
    const int v = InfoValue;
    const bool direction = v >= 26 && v <= 29;
    const bool axis = (v >= 0 && v <= 2) || (v >= 21 && v <= 25);
    DIJOYSTATE* j = inputChannel ? inputChannel->GetJoystickState(joystick) : nullptr;
    // A direction idles at -1 because 0 is a real direction, straight up.
    if (!j) return direction ? -1.0f : 0.0f;
    if (GetIfNoUpdate()) return direction ? -1.0f : axis ? 0.0f : FalseValue;
    auto button = [this](uint8_t b) { return (b & 0x80) ? TrueValue : FalseValue; };
    // Indexes from lX over the adjacent lX, lY and lZ fields, so their order in DIJOYSTATE
    // matters. A raw 1000 becomes 1.0.
    if (v >= 0 && v <= 2) return (float)(&j->lX)[v] * 0.001f;
    if (v >= 3 && v <= 20) return button(j->rgbButtons[v - 3]);
    if (v >= 21 && v <= 23) return (float)(&j->lRx)[v - 21] * 0.001f;
    if (v == 24 || v == 25) return (float)j->rglSlider[v - 24] * 0.001f;
    if (direction) {
        const DWORD pov = j->rgdwPOV[v - 26];
        // A centred hat is tested by its low word, as some drivers report 65535 and others -1.
        if ((pov & 0xFFFF) == 0xFFFF) return -1.0f;
        // Hundredths of a degree become radians: 9000 / 36000 is 0.25 of a turn, about 1.571.
        return (float)pov * 2.7777778e-05f * 6.2831855f;
    }
    // Continues the buttons after the block at 3 to 20, which covers 0 to 17: value 30 is button
    // 18 and 43 is button 31, the last in DIJOYSTATE.
    if (v >= 30 && v <= 43) return button(j->rgbButtons[v - 30 + 18]);
    return FalseValue;
}

float Kox_DX8_UserInput::GetAnyKeyInformation() {
    if (GetIfNoUpdate()) return FalseValue;
    DirectInput* state = Refresh();
    if (!state) return FalseValue;
    for (uint8_t key : state->keys)
        if (key != 0) return TrueValue;
    return FalseValue;
}

bool Kox_DX8_UserInput::GetAlwaysCapture() { return AlwaysCapture; }
void Kox_DX8_UserInput::SetAlwaysCapture(bool capture) { AlwaysCapture = capture; }
bool Kox_DX8_UserInput::GetUseKeyConversion() { return UseKeyConversion; }

void Kox_DX8_UserInput::SetUseKeyConversion(bool use) {
    UseKeyConversion = use;
    convertedKeyValid = false;
}

// Hands out the state without asking GetIfNoUpdate; callers must expect null when there is no
// input channel.
DirectInput* Kox_DX8_UserInput::GetDirectInputInfo() { return Refresh(); }

// Works apart from InfoType and InfoValue, and reports a plain bool, not TrueValue or FalseValue.
bool Kox_DX8_UserInput::GetIfCASPressed() {
    if (GetIfNoUpdate()) return false;
    DirectInput* state = Refresh();
    return state && (Down(state->control) || Down(state->alt) || Down(state->shift));
}

void Kox_DX8_UserInput::SetSwitchEditRunMode() { editRunSwitch = true; }

// A key missing from the table comes back as the virtual key itself. The result alone cannot show
// that, so the keyboard reader checks the table separately.
DWORD Kox_DX8_UserInput::GetDx8KeyFromVirtualKey(DWORD virtualKey) {
    const uint8_t dik = kox::DikOfVirtualKey(virtualKey);
    return dik != 0 ? dik : virtualKey;
}

KOX_PLUGIN(Kox_DX8_UserInput, "DX8 UserInput", KOX_DX8_USERINPUT_GUID, KOX_FLOAT_CHANNEL_GUID);

