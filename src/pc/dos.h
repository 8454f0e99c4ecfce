// The DOS services that the program calls, on the host's file system.
//
// Paths are DOS paths in the Kamenický code page. Drive C: is the host's root directory,
// the host's names keep their case, `\` and `/` both separate, a path without a drive is
// on the current drive, and a name matches case-insensitively when the exact name does
// not exist. Find-first and find-next list ordinary files in a stable order with 8.3
// names upper-cased as DOS shows them. Opening the device name MLUV (any case) reaches
// the machine's speech device. The console is the standard error stream; its text also
// appears on the emulated screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

enum class OpenAccess { Read, Write, ReadWrite };
// Text translation, as the C library of DOS does it: reading turns CR LF into LF and
// ends at a Ctrl-Z byte; writing turns LF into CR LF.
enum class Translation { Binary, Text };
enum class SeekOrigin { Start, Current, End };

namespace attribute {
inline constexpr std::uint8_t ReadOnly = 0x01;
inline constexpr std::uint8_t Hidden = 0x02;
inline constexpr std::uint8_t System = 0x04;
inline constexpr std::uint8_t Directory = 0x10;
inline constexpr std::uint8_t Archive = 0x20;
}  // namespace attribute

// The disk transfer area of a find: the entry found and the position of the search.
struct FindData {
    // The name as DOS shows it, terminated: an 8.3 name upper-cased, a longer host name
    // in full as it is (Kamenický bytes).
    char name[256] = {};
    std::uint8_t attributes = 0;
    std::uint32_t size = 0;  // bytes, at most FFFFFFFFh
    int searchId = -1;       // the search that goes on with dosFindNext; -1 when none
};

// Drives are numbered 0 = A:, 2 = C:. Only C: exists.
int dosGetDrive();
bool dosSetDrive(int drive);
// The current directory of a drive (0 = current, 1 = A:, 3 = C:), without the drive and
// the leading backslash, as INT 21h function 47h gives it.
bool dosGetCurrentDirectory(int drive, std::string& directory);
bool dosChangeDirectory(const char* path);

// File handles are small non-negative numbers (from 5, as DOS gives them); -1 means
// failure. A path whose last name is MLUV or NUL, with any extension and in any
// directory, opens that device instead of a file; MLUV fails when the machine has no
// voice behind it. Writes to MLUV return what the device accepted; reads give nothing.
int dosOpen(const char* path, OpenAccess access, Translation translation);  // an existing file
int dosCreate(const char* path, Translation translation);  // creates or truncates
// Creates a file only where no file of that name exists (INT 21h function 5Bh): fails
// when the name is taken, by a file, a directory, a device or a symbolic link, which
// is never followed. For temporary files that nobody can have planted.
int dosCreateNew(const char* path, Translation translation);
long dosRead(int handle, void* buffer, std::size_t count);         // -1 on error
long dosWrite(int handle, const void* buffer, std::size_t count);  // bytes written, -1 on error
long dosSeek(int handle, long offset, SeekOrigin origin);          // new position, -1 on error
long dosFileLength(int handle);
// The output status of a handle (INT 21h AX=4407h): false while the device behind it is
// busy, which for MLUV means that the voice is still speaking. Files and the other
// devices are always ready, and so is a handle that is not open, since there is nothing
// to wait for. A busy answer counts as a poll: a program that waits for the voice by
// asking again and again lets the machine sleep between the questions.
bool dosOutputReady(int handle);
// Reads the control data of a character device (INT 21h AX=4402h): up to `count`
// bytes of it into `buffer`. Returns how many were given, or -1 for a handle that is not
// open or is no device with control data (files, NUL). A status read, like the output
// status: it is no activity of the program, and a program that waits must also poll.
//
// MLUV's control data tells where its voice is, in little-endian double words:
//   bytes 0 to 3  how many bytes have been written through this handle;
//   bytes 4 to 7  the offset among them of the first byte of the word being heard now,
//                 or SpeechNoWord while the voice says none of them or cannot tell;
//   byte 8        1 when the voice tells its words at all, 0 when it cannot (a file);
//   bytes 9 to 12 where the last key that silenced the voice cut this handle's bytes
//                 off: the offset of the first byte of the word it was saying, or of
//                 the next one when it was between two; SpeechNoWord when no key has
//                 cut any of them off (or the voice cannot tell).
long dosIoctlRead(int handle, void* buffer, std::size_t count);
inline constexpr std::size_t SpeechControlDataSize = 13;
inline constexpr std::uint32_t SpeechNoWord = 0xFFFFFFFF;

// The errors that the control calls below give, as DOS numbers them.
inline constexpr long DosInvalidFunction = 1;  // the device cannot do this (a file has no voice)
inline constexpr long DosInvalidHandle = 6;    // not open, or no device with control data
inline constexpr long DosInvalidData = 13;     // the device refuses these parameters

// Writes control data to a character device (INT 21h AX=4403h). Returns the number of
// bytes taken, or minus one of the errors above.
//
// MLUV takes a function byte and its parameters, and applies them in the order of the
// text: what was written through any handle before is spoken as it was, what comes after
// is spoken the new way, for every handle, until the next change.
//   SpeechSetRate   then a little-endian word: the rate in percent of the voice's normal
//                   rate, SlowestSpeechRate to FastestSpeechRate, or 0 for the voice's
//                   own rate (the one the user set outside the program);
//   SpeechSetVoice  then the voice's name, as the voice list gives it, to the end of the
//                   data; no name for the engine's own voice.
long dosIoctlWrite(int handle, const void* data, std::size_t count);
inline constexpr std::uint8_t SpeechSetRate = 0x01;
inline constexpr int SlowestSpeechRate = 25;
inline constexpr int FastestSpeechRate = 400;
inline constexpr int OwnSpeechRate = 0;
inline constexpr std::uint8_t SpeechSetVoice = 0x02;

// The generic IOCTL of a character device (INT 21h AX=440Ch): a category (CH) and a
// minor function (CL) with a parameter block of `size` bytes. Returns how many bytes of
// the block a query filled, or minus one of the errors above.
//
// MLUV answers in SpeechIoctlCategory:
//   SpeechQueryVoices  the names of the voices that speak Czech, each ended by a zero
//                      byte, the last followed by a second zero byte; as many whole
//                      names as the block holds.
long dosGenericIoctl(int handle, std::uint8_t category, std::uint8_t function, void* block,
                     std::size_t size);
inline constexpr std::uint8_t SpeechIoctlCategory = 0x80;
inline constexpr std::uint8_t SpeechQueryVoices = 0x6B;
// Makes what was written to a file reach the disk (INT 21h function 68h), so that a
// power cut cannot leave it shorter afterwards; true for the devices.
bool dosCommit(int handle);
bool dosClose(int handle);
// Commits a file (INT 21h AH=68h): what was written reaches the disk, and so does the
// file's entry in its directory. True for a device, which keeps nothing.
bool dosCommit(int handle);
bool dosDelete(const char* path);
// The attributes of a file or a directory (INT 21h AX=4300h); false when there is none.
// ReadOnly is set where this program must not write, as for root too: by the mode of the
// file, its owner (another user's file is never taken over) and the file system.
bool dosGetAttributes(const char* path, std::uint8_t& attributes);
// Renames a file, replacing the target if it exists, in one step; the directory's new
// entry is committed to the disk too.
bool dosRename(const char* from, const char* to);

// Beyond DOS: claims of a directory, by which copies of the program that run at the same
// time and share a directory keep off each other's files. A claim holds a number in its
// directory, the lowest from 1 up that no other program holds there, until the claim's
// handle is closed with dosClose or the program ends, however it ends. A second claim of
// the same directory by the same program gives the same handle and number again.
// Returns the claim's handle with `number`, or -1 when the directory cannot be claimed
// (none is there, or its file system keeps no claims).
int dosClaimDirectory(const char* path, unsigned& number);
// Whether another program holds `number` in the directory of `claim`.
bool dosClaimedByOther(int claim, unsigned number);
// Holds the directory of `claim` for this program alone until dosReleaseDirectory: no
// other program can claim it or hold it meanwhile, so that a change of files that others
// share (kavin.cfg, their leftovers) never meets theirs. Another program holds it only
// for moments: this waits for it up to a second, and is false when it is still held.
bool dosHoldDirectory(int claim);
void dosReleaseDirectory(int claim);

// Lists entries matching a wildcard pattern, sorted by their host names; `attributes` 0
// asks for ordinary files only, attribute::Directory and attribute::Hidden add
// directories and names beginning with a full stop. A search ends by itself when
// dosFindNext finds no more; dosFindClose ends one given up early.
bool dosFindFirst(const char* pattern, std::uint8_t attributes, FindData& found);
bool dosFindNext(FindData& found);
void dosFindClose(FindData& found);

// The program has begun to end: it takes down what it built and writes its settings
// back, in destructors that must run to their end. From now on the machine no longer
// interrupts the program when the host asks it to end; a message shown now still waits
// for its key, but once the host has asked to end every wait for a key is answered at once.
void dosProgramEnding();

// The DOS path of the program file, as argument 0 gives it: the machine's programPath
// on drive C:, or a file KAVIN in the current directory when there is none.
std::string dosProgramPath();
// The DOS path of a host path, for a file that the host hands to the program: on drive
// C:, with stand-ins for the names that the code page cannot spell.
std::string dosPathOfHost(const std::string& hostPath);
// The whole DOS path that `path` names, as DOS's TRUENAME gives it (INT 21h AH=60h):
// drive, root and every directory, without "." and "..". Empty for another drive.
std::string dosTrueName(const char* path);
// Beyond DOS: the DOS path of the user's home directory, ending in a backslash; empty
// when the machine knows none.
std::string dosHomeDirectory();
// The host path that a DOS path names (for tests and tools); empty for another drive.
std::string dosHostPath(const char* path);

// The console: the standard error stream (Kamenický shown as UTF-8, and also on the
// emulated screen through the video BIOS's teletype, in text and in graphics), and one
// keystroke read without echo (its character byte, or 0 for an extended key).
void consoleWrite(const char* text, std::size_t length);
int consoleReadKey();

}  // namespace pc
