// A plug-in that reaches for the device's internals must not compile.
#include <d3d8.h>

#include "raster/raster.h"

int main() { return 0; }
