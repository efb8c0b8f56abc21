// The readable source form of a message catalogue (see README.md) and its
// translation to and from the catalogue image that BuildCatalogue writes.
#pragma once

#include <cstdint>
#include <string>

#include "messages/catalogue_writer.h"

struct SourceError {
  unsigned Line = 0;      // 1-based; 0 when the error concerns no line
  std::string Message;
};

// Reads a source text. `scramblerKey` stands for the word "default" in the
// key and modulus settings. On error returns false with the line and reason.
bool ParseCatalogueSource(const std::string& source, uint32_t scramblerKey,
                          CatalogueImage* image, SourceError* error);

// Writes an image back as source text that ParseCatalogueSource reads into
// the same image (texts with CR LF line ends are written with LF and the
// setting "lineends = crlf" when every line end of the catalogue is CR LF).
std::string FormatCatalogueSource(const CatalogueImage& image);

// Date stamps: seconds since 1970-01-01 00:00:00 UTC as "YYYY-MM-DD HH:MM:SS".
std::string FormatDateStamp(uint32_t seconds);
bool ParseDateStamp(const std::string& text, uint32_t* seconds);
