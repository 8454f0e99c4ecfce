// Documents in files of the program's own kind, with the extension .KVD: the saved
// documents of the user, the history of previous documents and the manual's pages.
//
// A file is a fixed header of 107 bytes (what the page looks like: its size, depth,
// zoom, colours and text area) and then the page's image as it lies in memory. The
// scroll position and the cut-out band are not kept; a loaded page starts at the top
// left with no band.
#pragma once

#include <cstddef>

#include "document/page_view.h"

namespace kavin {

inline constexpr std::size_t DocumentHeaderSize = 107;

// Writes `page` to `path` + ".KVD". The file appears whole or not at all: the new
// document is written beside it and takes the old one's place only when complete.
// `description` is kept in the header (at most 30 bytes of it). `companion`, when given,
// names a file made from the document (its text): the old one goes just before the new
// document takes its place, so that it never stands beside a document it was not made
// from, and where it cannot go the old document stays too. False, after telling the user,
// when the file could not be written.
bool saveDocument(const PageView* page, const char* path, const char* description,
                  const char* companion = nullptr);

// Writes `count` bytes as the file `name` (a DOS path) as a document is written: beside
// it under a temporary name, then in its place, so that a failed write leaves the old
// file whole. False, after telling the user, when it could not be written.
bool writeFileSafely(const char* name, const void* bytes, std::size_t count);

// Reads `path` + ".KVD" into a new plain PageView that the caller owns; null, after
// telling the user, when the file cannot be read or was not made by this program.
PageView* loadDocument(const char* path);

}  // namespace kavin
