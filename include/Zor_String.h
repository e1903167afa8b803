// Owned heap text. Unset (NULL) and empty ("") are different states.
#pragma once

#include "ChancoreExport.h"

class CHANCORE_API Zor_String {
public:
    static constexpr int maxLength = 65534;

    Zor_String();
    Zor_String(const Zor_String& other);
    Zor_String& operator=(const Zor_String& other);
    virtual ~Zor_String();

    void SetString(const char* text);
    void AddString(const char* text);
    const char* GetString() const { return text; }
    void SetMaxCars(int maximum);
    // Reduces `path` in place to its file-name part; returns `path`.
    char* MakeFULLName(char* path);
    void StrLwr();
    void StrUpr();

private:
    char* text;
};
