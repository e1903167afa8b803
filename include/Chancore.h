// Everything a plug-in or host needs from the engine core.
#pragma once

#include "ChancoreExport.h"
#include "ChannelList.h"
#include "ChannelPool.h"
#include "ChannelType.h"
#include "DebugMessage.h"
#include "EngineControl.h"
#include "EngineInterface.h"
#include "FilePathFind.h"
#include "SmartChannel.h"
#include "ZorChunkReader.h"
#include "Zor_Channel.h"
#include "Zor_ChannelGroup.h"
#include "Zor_List.h"
#include "Zor_String.h"
#include "Zor_Tread.h"
