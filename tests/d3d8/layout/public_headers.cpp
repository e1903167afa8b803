// What a plug-in may include from the platform.
#include <d3d8.h>
#include <d3d8_test.h>
#include <d3dx8.h>
#include <windows.h>

int main() { return 0; }
