// D3DX texture and surface loading from memory.
//
// Image files are recognised by their content: PNG, JPEG, BMP, DIB (a bitmap without its file
// header), TGA, binary PPM/PGM and DDS (DXT1-5, uncompressed layouts, stored mipmaps). Data that
// is not a readable image gives D3DXERR_INVALIDDATA.
//
// Filters: D3DX_FILTER_NONE copies (what the source does not cover is transparent black),
// D3DX_FILTER_POINT takes the nearest pixel, and D3DX_FILTER_LINEAR, TRIANGLE, BOX and
// D3DX_DEFAULT all average the covered source area (a box filter at any ratio). The MIRROR and
// DITHER bits are accepted and change nothing. Palettes of the texture calls are ignored; a P8
// source of D3DXLoadSurfaceFromMemory takes its palette (peFlags is the alpha).
//
// Formats: texture data is written in A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5,
// A4R4G4B4, X4R4G4B4, R3G3B2, A8R3G3B2, A8, L8, A8L8, A4L4, DXT1-5 (a simple block encoder) and
// the signed V8U8 and Q8W8V8U8 (U, V, W, Q from R, G, B, A, each stored minus 128).
// D3DFMT_UNKNOWN takes the file's format, with 24-bit and palette files loaded as X8R8G8B8; when
// the device does not take a format the nearest one it takes is used.
#pragma once

#include "d3dx8core.h"

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (8 << 16)

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_FORCE_DWORD = 0x7fffffff
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

PLATFORM_API HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize,
                                                      D3DXIMAGE_INFO* pSrcInfo);

// Adjusts the asked size, level count and format to what the device takes: width and height
// D3DX_DEFAULT or 0 become the other one, or 256 when both are; powers of two when the device
// needs them (with conditional support only when more than one level is asked), squares when it
// needs them, multiples of 4 for DXT formats, then the device's
// maximum size; levels D3DX_DEFAULT or 0 become the full chain (1 without mipmap support);
// D3DFMT_UNKNOWN becomes A8R8G8B8, then the nearest format the device takes for that usage.
// Every pointer may be NULL. D3DERR_NOTAVAILABLE when no format fits.
PLATFORM_API HRESULT D3DXCheckTextureRequirements(LPDIRECT3DDEVICE8 pDevice, UINT* pWidth,
                                                  UINT* pHeight, UINT* pNumMipLevels, DWORD Usage,
                                                  D3DFORMAT* pFormat, D3DPOOL Pool);

PLATFORM_API HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE8 pDevice, UINT Width, UINT Height,
                                       UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                       LPDIRECT3DTEXTURE8* ppTexture);

PLATFORM_API HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
                                                       UINT SrcDataSize,
                                                       LPDIRECT3DTEXTURE8* ppTexture);

// Width and Height D3DX_DEFAULT or 0: the file's size; MipLevels D3DX_DEFAULT or 0: a full chain
// (stored DDS levels are used where their size matches, the rest made with MipFilter); Format
// D3DFMT_UNKNOWN: the file's. ColorKey (ARGB, alpha included; 0 for none) turns matching source
// pixels into transparent black before filtering. pSrcInfo receives the file's description.
PLATFORM_API HRESULT D3DXCreateTextureFromFileInMemoryEx(
    LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData, UINT SrcDataSize, UINT Width, UINT Height,
    UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
    D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
    LPDIRECT3DTEXTURE8* ppTexture);

// Converts the pSrcRect part of pixels in SrcFormat (rows SrcPitch bytes apart; for DXT formats
// pSrcMemory is the first block of the image) into pDestRect of the surface (NULL: all of it).
PLATFORM_API HRESULT D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE8 pDestSurface,
                                               const PALETTEENTRY* pDestPalette,
                                               const RECT* pDestRect, LPCVOID pSrcMemory,
                                               D3DFORMAT SrcFormat, UINT SrcPitch,
                                               const PALETTEENTRY* pSrcPalette,
                                               const RECT* pSrcRect, DWORD Filter,
                                               D3DCOLOR ColorKey);

PLATFORM_API HRESULT D3DXLoadSurfaceFromSurface(LPDIRECT3DSURFACE8 pDestSurface,
                                                const PALETTEENTRY* pDestPalette,
                                                const RECT* pDestRect,
                                                LPDIRECT3DSURFACE8 pSrcSurface,
                                                const PALETTEENTRY* pSrcPalette,
                                                const RECT* pSrcRect, DWORD Filter,
                                                D3DCOLOR ColorKey);

PLATFORM_API HRESULT D3DXLoadSurfaceFromFileInMemory(LPDIRECT3DSURFACE8 pDestSurface,
                                                     const PALETTEENTRY* pDestPalette,
                                                     const RECT* pDestRect, LPCVOID pSrcData,
                                                     UINT SrcDataSize, const RECT* pSrcRect,
                                                     DWORD Filter, D3DCOLOR ColorKey,
                                                     D3DXIMAGE_INFO* pSrcInfo);

// Remakes every level below SrcLevel (D3DX_DEFAULT: 0) from the level above it.
PLATFORM_API HRESULT D3DXFilterTexture(LPDIRECT3DBASETEXTURE8 pBaseTexture,
                                       const PALETTEENTRY* pPalette, UINT SrcLevel, DWORD Filter);
