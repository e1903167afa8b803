// The texture channel: keeps the bytes of one image file and builds the Direct3D texture from
// them lazily, on first use and again after every device loss. Drawing channels bind it with
// SetTexture(stage); shader effects reach it only through the virtual operations below, which are
// declared in their fixed slot order (14 on). It can bind a normal or bump map of itself instead,
// take its alpha from a second image or from a linked texture, and make a thumbnail copy.
//
// Link positions: 0 "Alpha Texture" (a texture), 1 "Bumpmap Scale" (a value), 2 "Load texture
// from buffer" (a buffer channel).
#pragma once

#include <PluginKit.h>
#include <rendering/DrawFetch.h>
#include <rendering/Kox_DX8_D3DDeviceUse.h>

#include <d3d8.h>

#include <cstdint>

class Kox_DX8_DirectGraphicsChannel;

class KOX_PLUGIN_API Kox_DX8_Texture : public Kox_DX8_D3DDeviceUse {
public:
    Kox_DX8_Texture();
    ~Kox_DX8_Texture() override;                                                   // 0

    bool SaveChannel(ZorFileSaver& saver) override;                               // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;   // 6
    void DoDependencyInit(Zor_List* list) override;                               // 11
    void InvalidateDeviceObjects() override;                                      // 12

    // Drops the texture, the bump map and the thumbnail; the image bytes stay.
    virtual void Release();                                                       // 14
    virtual void SetTexture(int stage);                                           // 15
    virtual bool LoadTextureFromFile(char* path);                                 // 16
    // Builds the texture from image file bytes it does not keep.
    virtual bool LoadTextureFromMemory(char* data, int size);                     // 17
    virtual bool LoadTextureFromMemoryAndCopyBuffer(char* data, int size);        // 18
    virtual void SetMipMapLevels(int levels);                                     // 19
    virtual int GetMipMapLevels();                                                // 20
    // Builds a missing texture first; without one, Width and Height are 0xFFFFFFFF.
    virtual D3DSURFACE_DESC GetTextureDescription(int level);                     // 21
    virtual HRESULT LockTexture(int level, D3DLOCKED_RECT& rect);                 // 22
    virtual void UnlockTexture(int level);                                        // 23
    virtual bool GetIfValidTexture();                                             // 24
    virtual void SetDesiredHeight(int height);                                    // 25
    virtual void SetDesiredWidth(int width);                                      // 26
    virtual int GetDesiredHeight();                                               // 27
    virtual int GetDesiredWidth();                                                // 28
    virtual void RestoreTexture();                                                // 29
    // Owned by this channel; one A8R8G8B8 level in system memory.
    virtual Kox_DX8_Texture* CreateTumbNailTexture(int width, int height);        // 30
    virtual bool AddAlphaTexture(Kox_DX8_Texture* source);                        // 31
    virtual bool CopyOurselvesIntoTexture(Kox_DX8_Texture* target, bool copyBuffer);  // 32
    virtual void CheckAplhaRefresh();                                             // 33
    virtual bool GetIfPublicTexture();                                            // 34
    virtual void SetIfPublicTexture(bool isPublic);                               // 35
    virtual void SetForceARGB(bool force);                                        // 36
    // As it is: NULL until built and after a device loss.
    virtual IDirect3DTexture8* GetTexture();                                      // 37
    virtual void SetIsNormalMap(bool normalMap);                                  // 38
    virtual bool GetIsNormalMap();                                                // 39
    // 0: V8U8 bump map, 1: A8R8G8B8 normal map.
    virtual void SetNormalMapType(int type);                                      // 40
    virtual int GetNormalMapType();                                               // 41
    virtual void CreateNormalMap();                                               // 42
    virtual char* GetTextureBuffer();                                             // 43
    virtual int GetBufferSize();                                                  // 44
    virtual void SetUseTextureCompression(bool compress);                         // 45
    virtual bool GetUseTextureCompression();                                      // 46
    virtual bool LoadALphaFromFile(char* path);                                   // 47
    // NULL data: the stored alpha image.
    virtual bool AddAlphaFromInternalBuffer(char* data, int size);                // 48
    virtual bool GetIfUseBufferAlpha();                                           // 49
    virtual void ClearUseBufferAlpha();                                           // 50
    virtual void SetUseAlphaOnMipmap(bool onMipmap);                              // 51
    virtual bool GetUseAlphaOnMipmap();                                           // 52

    // Fetches ahead the lines of the channel at `channel` that a draw reads (nothing is read).
    static void FetchDrawLines(const void* channel);

protected:
    // Registers with the texture-manager channel when there is one and not yet registered.
    void RegisterPublic();
    void UnregisterPublic();
    bool LinkedAlphaToApply();
    // A texture of this engine outside any group, for scaled A8R8G8B8 copies in system memory.
    Kox_DX8_Texture* MakeTemporary(int width, int height);
    // Replaces an owned byte array by a copy of `size` bytes; false (nothing changed) without memory.
    static bool ReplaceBytes(char*& array, int32_t& arraySize, const char* data, int size);

    // What binding reads comes first, next to the device channel (the base's directGraphics_);
    // the time stamps are read only with a buffer or alpha child. Load and edit members after.
    uint32_t bufferTimeStamp_;
    IDirect3DTexture8* texture_;
    IDirect3DTexture8* bumpTexture_;
    uint32_t alphaTimeStamp_;
    bool isNormalMap_;
    bool alphaTextureArgb_;
    bool invalidData_;

    int32_t publicIndex_;
    Zor_Channel* textureManager_;
    char* textureBuffer_;
    int32_t bufferSize_;
    int32_t alphaBufferSize_;
    char* alphaBuffer_;
    Kox_DX8_Texture* thumbnail_;
    int32_t mipMapLevels_;
    int32_t desiredHeight_;
    int32_t desiredWidth_;
    int32_t normalMapType_;
    bool ifPublicTexture_;
    bool forceARGB_;
    bool useTextureCompression_;
    bool useAlphaOnMipmap_;
};

// The entries of its alpha texture, scale and buffer, then the device channel and what binding
// reads.
inline void Kox_DX8_Texture::FetchDrawLines(const void* channel) {
    using C = Kox_DX8_Texture;
    kox::FetchSpan(channel, 0, kox::EntriesEnd(KOX_MEMBER_OFFSET(C, ownEntries), 3));
    kox::FetchSpan(channel, KOX_MEMBER_OFFSET(C, directGraphics_), KOX_MEMBER_OFFSET(C, invalidData_) + sizeof(bool));
}
KOX_CHANNEL_TYPE(Kox_DX8_Texture, KOX_DX8_TEXTURE_GUID);
