// Reads a project file and remembers its start group path.
#pragma once

class EngineInterface;

class ProjectLoader {
public:
    explicit ProjectLoader(EngineInterface* engine);
    virtual ~ProjectLoader();
    virtual int Load(const char* path);
    virtual const char* GetStartGroupPath();

private:
    EngineInterface* engine;
    char startGroupPath[400];
};
