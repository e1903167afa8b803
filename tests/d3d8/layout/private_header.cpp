// A plug-in that reaches for the device's or D3DX's internals must not compile.
#include <d3d8.h>

#include PRIVATE_HEADER

int main() { return 0; }
