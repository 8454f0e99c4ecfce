// How kavin and its scanner helper, kavin-sane, talk to each other.
//
// SANE runs in a process of its own: many backends read the scanner on a thread that
// they cancel asynchronously, and a thread cancelled while it holds the dynamic loader's
// lock leaves that lock held for good, so that the next thread start, library load or
// even the process's exit waits for ever. In a short-lived helper that costs at most the
// helper, which kavin can kill; kavin itself never loads SANE.
//
// kavin starts the helper without a shell, with one of two argument vectors:
//
//   kavin-sane open DEVICE
//       Opens DEVICE (the first scanner SANE finds when it is empty) and closes it again.
//       Answers "device NAME\n" with the name of the device opened.
//   kavin-sane scan DEVICE DOTS_PER_INCH STRIP_MILLIMETRES
//       Scans one page of grey from DEVICE at the resolution nearest DOTS_PER_INCH, a strip
//       that wide from the left edge and as long as the scanner reaches. Answers
//       "page WIDTH DOTS_PER_INCH\n" with the width in pixels and the resolution the scanner
//       took, then records: RowRecord and WIDTH bytes of grey (0 black, 255 white) for each
//       row, top first, and EndRecord after the last; or ErrorRecord and "REASON\n" when the
//       scan breaks off.
//
// Either answers "error REASON\n" instead when it cannot do its work; REASON is a sentence
// for the user. DEVICE is handed to SANE as it stands. Everything goes to standard output;
// the helper's exit status carries no meaning, and it ends right after its answer.
#pragma once

#include <cstddef>
#include <string_view>

namespace host::sane_helper {

inline constexpr std::string_view ExecutableName = "kavin-sane";

inline constexpr std::string_view OpenCommand = "open";
inline constexpr std::string_view ScanCommand = "scan";

inline constexpr std::string_view DeviceAnswer = "device ";
inline constexpr std::string_view ErrorAnswer = "error ";
inline constexpr std::string_view PageAnswer = "page ";

inline constexpr char RowRecord = 'R';
inline constexpr char EndRecord = 'E';
inline constexpr char ErrorRecord = 'X';

// The longest text line of an answer, its line feed included.
inline constexpr std::size_t LongestLine = 1024;
// The widest row and the most rows of a page; the helper leaves out what a scanner gives
// beyond the last row.
inline constexpr int WidestRow = 65536;
inline constexpr std::size_t LongestPage = 0xFFFF;

}  // namespace host::sane_helper
