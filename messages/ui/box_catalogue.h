// Opening the catalogues of the message box and the sound player, and
// reading their texts.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "messages/tmessages.h"

namespace msgui {

// A catalogue opened with check modulus 0, then (when `checked`) given the
// program's fixed check modulus.
std::unique_ptr<TMessages> OpenCatalogue(const std::string& dosPath, bool checked = true);

// Message n as a string (empty when there is none), with no argument or
// with one text argument.
std::string Text(TMessages& catalogue, uint32_t n);
std::string Text(TMessages& catalogue, uint32_t n, const std::string& arg);

// A catalogue text as Qt text: UTF-8 when it is valid UTF-8, otherwise
// Latin-1 (the catalogues' own texts).
QString ToQt(const std::string& text);

// The language directory the program uses (the Language= value).
std::string Language();
bool DesignerMode();

}  // namespace msgui
