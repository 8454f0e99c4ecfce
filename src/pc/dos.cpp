// Placeholder until the DOS services are modelled.
#include "pc/dos.h"

#include <cstdio>

#include "pc/machine.h"

namespace pc {

struct Dos::Impl {};
Dos::Dos(Machine&) : impl_(std::make_unique<Impl>()) {}
Dos::~Dos() = default;
void Dos::setDiskSpace(long long) {}

int dosGetDrive() { return 2; }
bool dosSetDrive(int drive) { return drive == 2; }
bool dosGetCurrentDirectory(int, std::string& directory) { directory.clear(); return true; }
bool dosChangeDirectory(const char*) { return false; }
int dosOpen(const char*, OpenAccess, Translation) { return -1; }
int dosCreate(const char*, Translation) { return -1; }
long dosRead(int, void*, std::size_t) { return -1; }
long dosWrite(int, const void*, std::size_t) { return -1; }
long dosSeek(int, long, SeekOrigin) { return -1; }
long dosFileLength(int) { return -1; }
bool dosClose(int) { return false; }
bool dosDelete(const char*) { return false; }
bool dosRename(const char*, const char*) { return false; }
bool dosFindFirst(const char*, std::uint8_t, FindData&) { return false; }
bool dosFindNext(FindData&) { return false; }
void dosFindClose(FindData&) {}
std::string dosProgramPath() { return "C:\\KAVIN"; }
std::string dosHostPath(const char*) { return {}; }
void consoleWrite(const char* text, std::size_t length) { std::fwrite(text, 1, length, stderr); }
int consoleReadKey() { return machine().bios.readKey() & 0xFF; }

}  // namespace pc
