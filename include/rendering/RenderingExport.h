// Export macro of the rendering plug-ins: their classes are linked by derived plug-ins and
// called by name from others.
#pragma once

#define KOX_RENDERING_API __attribute__((visibility("default")))
