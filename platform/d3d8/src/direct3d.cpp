#include <d3d8.h>

// The device itself lands next; until then creation reports no Direct3D.
IDirect3D8* Direct3DCreate8(UINT) { return nullptr; }
