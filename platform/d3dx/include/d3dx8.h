// The D3DX utility library: maths, bounds, texture loading.
#pragma once

#include <d3d8.h>

#include "d3dx8core.h"
#include "d3dx8math.h"
#include "d3dx8mesh.h"
#include "d3dx8shape.h"
#include "d3dx8tex.h"
