// Writes a picture of 0x00RRGGBB pixels as an 8-bit RGB PNG file, one PNG pixel per
// pixel. The file appears whole or not at all: it is written beside its place and
// renamed over it when complete.
#pragma once

#include <string>

#include "host/result.h"
#include "host/screen_image.h"

namespace host {

Status writePng(const std::string& path, const ScreenImage& image);

}  // namespace host
