// Export macro of the engine core library; everything plug-ins link against carries it.
#pragma once

#define CHANCORE_API __attribute__((visibility("default")))
#define CHANCORE_EXTERN_C extern "C" CHANCORE_API
// InitDLL and GetType of a plug-in library.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
