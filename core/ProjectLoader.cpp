#include "ProjectLoader.h"

#include "EngineInterface.h"
#include "ZorChunkReader.h"

ProjectLoader::ProjectLoader(EngineInterface* engine) : engine(engine), startGroupPath{} {}
ProjectLoader::~ProjectLoader() = default;

// Without a readable project header the result is 1.
int ProjectLoader::Load(const char* path) {
    if (!path || !engine) return 1;
    ZorChunkReader reader(engine);
    if (!reader.LoadFile(path)) return 1;
    if (!reader.CheckHeader("TSPT", false)) return 1;
    return 1;
}

const char* ProjectLoader::GetStartGroupPath() { return startGroupPath; }
