// Reads a project file, installs the libraries it carries after the user agrees, and remembers
// its start group path.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class EngineInterface;
class ZorFileSaver;

class ProjectLoader {
public:
    explicit ProjectLoader(EngineInterface* engine);
    virtual ~ProjectLoader();
    virtual int Load(const char* path);
    virtual const char* GetStartGroupPath();

private:
    void Report(const char* text, const char* text2 = nullptr);
    void ReportGuid(const char* text, const GUID& guid);
    bool AskAndInstall(ZorFileSaver& saver, const std::string& path, const char* name,
                       const std::vector<char>& bytes);

    EngineInterface* engine;
    char startGroupPath[400];
    bool verbose = false;
};
