// Paths of group files relative to the file of the group that refers to them, and back.
// Paths keep Windows form ("C:\proj\main.cgr"); on this platform an absolute POSIX path
// ("/proj/main.cgr") is also accepted: its root is the leading "/".
#pragma once

#include "ChancoreExport.h"
#include "Zor_Channel.h"

class CHANCORE_API FilePathFind : public DllInterface {
public:
    FilePathFind();
    FilePathFind(const FilePathFind& other);
    FilePathFind& operator=(const FilePathFind& other);

    // Virtual operations in slot order 0-15.
    ~FilePathFind() override;
    virtual void SetSourcePath(const char* path);
    virtual const char* GetValidRelativeDir(const char* fullPath);
    virtual const char* GetCompleteFilePath(const char* relativePath);
    virtual void CreateValidFilePath(char* path, const char* baseDirectory);
    virtual bool CheckValidDrive(const char* a, const char* b);
    virtual int GetDirShareCount(const char* a, const char* b);
    virtual int GetRelativeDirCount(const char* a, const char* b);
    virtual char* GetDirName(char* out, const char* path, int index);
    virtual int GetDirCount(const char* path);
    virtual char* GetFileName(char* path);
    virtual char* GetFilePath(char* path);
    virtual int GetBackDirCount(const char* path);
    virtual int GetDirCountFromBackDir(const char* path);
    virtual char* GetDirNameFromBackDir(char* out, const char* path, int index);
    virtual const char* GetCorrectFilePath(const char* path);

    static constexpr int sourceSize = 399;
    static constexpr int completeSize = 299;
    static constexpr int bufferSize = 400;  // callers' buffers for the in-place operations

private:
    char sourcePath_[sourceSize];
    char completePath[completeSize];
};
