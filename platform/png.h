// PNG files of a raster, for tools and tests that write what a scene shows.
// The image data is stored without compression.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace plat {

// The bytes of an 8-bit RGB PNG of the raster.
std::vector<uint8_t> PngBytes(const Raster& raster);
// Writes it to a DOS-form path; false when the file cannot be written.
bool SavePng(const Raster& raster, const std::string& dosPath);

}  // namespace plat
