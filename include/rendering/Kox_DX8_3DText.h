// An object data whose mesh is extruded 3D text: the string of its text child, in the font of
// its font child, triangulated by D3DXCreateTextA. The mesh is made again when the text, the
// complexity or the font changes and is never stored; only the texture settings are saved.
// Own virtual operations follow the object data's (slots 66 and 67).
#pragma once

#include <PluginKit.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>

#include <wingdi_shim.h>

struct ID3DXMesh;

// 7C0A1E01-5A00-4C00-8000-000000000103
inline constexpr GUID KOX_DX8_3DTEXT_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03}};

class KOX_PLUGIN_API Kox_DX8_3DText : public Kox_DX8_ObjectDataChannel {
public:
    Kox_DX8_3DText();
    ~Kox_DX8_3DText() override;                                                     // 0

    void CallChannel() override;                                                    // 1
    bool SaveChannel(ZorFileSaver& saver) override;                                 // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;     // 6
    void UpdateData() override;                                                     // 16

    virtual void CreateText();                                                      // 66
    virtual bool CheckIfTextChange();                                               // 67

    bool IsBuilt() const { return built; }
    float GetDeviation() const { return deviation; }

protected:
    bool FillFromMesh(ID3DXMesh* mesh);

    bool built;
    LOGFONTA font;  // the font child's font at the last build
    float deviation;
    Zor_String text;  // the text at the last build
    bool textureSet0InUse;
    bool textureSet1InUse;
    DWORD textStamp;
};
KOX_CHANNEL_TYPE(Kox_DX8_3DText, KOX_DX8_3DTEXT_GUID);
