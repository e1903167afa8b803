// The interface classes of outside channels the core calls. Their virtual tables and type
// records live here, once per process; each operation answers what a missing channel would.
// Plug-ins derive their channel classes from these and override the operations.
#include "Kox_ChunkReaderChannel.h"
#include "Kox_DirectoryChannel.h"
#include "Kox_FileDialogChannel.h"
#include "Kox_FileSaverChannel.h"
#include "Kox_FileTranslatorChannel.h"
#include "Kox_GroupLoaderChannel.h"

Kox_ChunkReaderChannel::Kox_ChunkReaderChannel() = default;
Kox_ChunkReaderChannel::~Kox_ChunkReaderChannel() = default;
bool Kox_ChunkReaderChannel::LoadFile(const char*) { return false; }
void Kox_ChunkReaderChannel::SetBlockSize(unsigned long) {}
void Kox_ChunkReaderChannel::SetBuffer(char*, int, bool) {}
const char* Kox_ChunkReaderChannel::GetTagData() { return nullptr; }
void Kox_ChunkReaderChannel::CopyTagDataToPointer(void*) {}
bool Kox_ChunkReaderChannel::CheckHeader(const char*, bool) { return false; }
bool Kox_ChunkReaderChannel::GotoTag(const char*, int) { return false; }
bool Kox_ChunkReaderChannel::GetInfoIfTag(const char*) { return false; }
unsigned long Kox_ChunkReaderChannel::GetSizeDataBlock(bool) { return 0; }
void Kox_ChunkReaderChannel::ResetPosition() {}
const char* Kox_ChunkReaderChannel::GetBuffer() { return nullptr; }
int Kox_ChunkReaderChannel::GetBufferSize() { return 0; }
void Kox_ChunkReaderChannel::AddBufferPos(int) {}
bool Kox_ChunkReaderChannel::GetIfEndOfFile() { return false; }
bool Kox_ChunkReaderChannel::SkipCurrentTag() { return false; }
void Kox_ChunkReaderChannel::SetURL(const char*) {}
bool Kox_ChunkReaderChannel::CheckULRCache(const char*) { return false; }
const char* Kox_ChunkReaderChannel::GetChacheFileNameFromURL(const char*) { return nullptr; }
void Kox_ChunkReaderChannel::SaveURLToCache(const char*) {}
void Kox_ChunkReaderChannel::SetBufferChar(int, char) {}
void Kox_ChunkReaderChannel::StopLoading() {}
int Kox_ChunkReaderChannel::GetCRC() { return 0; }
unsigned long Kox_ChunkReaderChannel::GetAttributes() { return 0; }
bool Kox_ChunkReaderChannel::TakeBlockIfTag(const char* tag, const char** data, unsigned long* size) {
    *data = nullptr;
    *size = 0;
    if (!GetInfoIfTag(tag)) return false;
    unsigned long n = GetSizeDataBlock(true);
    *data = GetBuffer();
    if (*data) *size = n;
    return true;
}

Kox_FileSaverChannel::Kox_FileSaverChannel() = default;
Kox_FileSaverChannel::~Kox_FileSaverChannel() = default;
bool Kox_FileSaverChannel::OpenSaveFile(const char*, bool) { return false; }
int Kox_FileSaverChannel::SaveTag(const char*) { return 0; }
int Kox_FileSaverChannel::SaveBlockSize(unsigned long) { return 0; }
int Kox_FileSaverChannel::SaveDataToFile(const void*, unsigned long) { return 0; }
void Kox_FileSaverChannel::CloseSaveFile() {}
const char* Kox_FileSaverChannel::GetSaveingFileName() { return nullptr; }
void Kox_FileSaverChannel::OpenMemory() {}
void Kox_FileSaverChannel::CloseMemory() {}
char* Kox_FileSaverChannel::GetBuffer() { return nullptr; }
unsigned long Kox_FileSaverChannel::GetBufferSize() { return 0; }
void Kox_FileSaverChannel::AbandonSaveFile() {}

Kox_DirectoryChannel::Kox_DirectoryChannel() = default;
Kox_DirectoryChannel::~Kox_DirectoryChannel() = default;
int Kox_DirectoryChannel::GetFileCount() { return 0; }
int Kox_DirectoryChannel::GetDirectoryCount() { return 0; }
bool Kox_DirectoryChannel::ScanDirectory(const char*) { return false; }
void Kox_DirectoryChannel::SetFileType(const char*) {}
void Kox_DirectoryChannel::Reserved16() {}
const char* Kox_DirectoryChannel::GetFileName(int) { return nullptr; }
const char* Kox_DirectoryChannel::GetDirectoryName(int) { return nullptr; }

Kox_FileTranslatorChannel::Kox_FileTranslatorChannel() = default;
Kox_FileTranslatorChannel::~Kox_FileTranslatorChannel() = default;
void Kox_FileTranslatorChannel::Reserved12() {}
void Kox_FileTranslatorChannel::TranslateFile(ZorChunkReader*) {}

Kox_FileDialogChannel::Kox_FileDialogChannel() = default;
Kox_FileDialogChannel::~Kox_FileDialogChannel() = default;
void Kox_FileDialogChannel::Reserved12() {}
void Kox_FileDialogChannel::Reserved13() {}
void Kox_FileDialogChannel::Reserved14() {}
void Kox_FileDialogChannel::Reserved15() {}
void Kox_FileDialogChannel::Reserved16() {}
void Kox_FileDialogChannel::Reserved17() {}
void Kox_FileDialogChannel::Reserved18() {}
void Kox_FileDialogChannel::Reserved19() {}
void Kox_FileDialogChannel::Reserved20() {}
void Kox_FileDialogChannel::GetOpenFileName(const char*, const char*, char* buffer) {
    if (buffer) buffer[0] = 0;
}

Kox_GroupLoaderChannel::Kox_GroupLoaderChannel() = default;
Kox_GroupLoaderChannel::~Kox_GroupLoaderChannel() = default;
void Kox_GroupLoaderChannel::LoadGroupInBackground(const char*, const char*) {}
void Kox_GroupLoaderChannel::Reserved13() {}
void Kox_GroupLoaderChannel::ReleaseGroups() {}
void Kox_GroupLoaderChannel::BeforeDirectLoad(const char*) {}
