// Script errors, the error box and the system variables.
#include "scene/vte.h"

using namespace scene;

// Only a missing file and an unreadable script have a catalogue text. Any other kind leaves the
// text empty, and the trace line then identifies the error by its number.
void TVTE::ReportFileError(int kind, const std::string& path) {
  std::string text;
  if (Texts && (kind == kErrFileMissing || kind == kErrScriptUnreadable))
    text = Texts->Vte(kind == kErrFileMissing ? 2 : 1, {path});
  TraceLine("LDE# **error** %s (errno %d)", text.c_str(), kind);
  ShowError(text);
}

void TVTE::ReportError(int error, int code, int id, const std::string& name) {
  const std::string command = OpcodeName(code);
  const std::string file = Script.FileName();
  std::string text;
  if (Texts) {
    switch (error) {
      case kErrBadOpcode: text = Texts->Vte(4, {command, code, file, SourceLine}); break;
      case kErrRefused: text = Texts->Vte(7, {id, command, file, SourceLine}); break;
      case kErrObjectExists: text = Texts->Vte(5, {name, id, command, file, SourceLine}); break;
      case kErrNoObject: text = Texts->Vte(6, {id, command, file, SourceLine}); break;
      default: break;
    }
  }
  // Traced before the box opens, with the raw numbers, so an error without a text of its own can
  // still be told apart in the log.
  TraceLine("LDE# **error** %s (errno %d, function %d) @ %d (id %d/%s)", text.c_str(), error,
            code, int(SourceLine), id, name.c_str());
  ShowError(text);
}

void TVTE::ShowError(const std::string& text) {
  const bool wasEnabled = Timer->Enabled();
  // No tick may advance the scene while the box is open. The former state is put back afterwards,
  // so a timer that was idle stays idle.
  Timer->SetEnabled(false);
  if (Boxes) Boxes->MessageBox(text, Texts ? Texts->Vte(8, {}) : "", 3, 16, 0, "");
  Timer->SetEnabled(wasEnabled);
}

std::string TVTE::GetSysVar(int i) {
  if (i < 0 || i >= kSysVarCount || !Env) return "";
  return Env->Config(i);
}

std::string& TVTE::ExpandSysVars(std::string& text) {
  // Variables are replaced in index order, one occurrence each, so a value that brings in the
  // token of a later variable is expanded too.
  for (int i = 0; i < kSysVarCount; ++i) {
    const std::string token = std::string("%") + SysVarName(i) + "%";
    size_t at = text.find(token);
    if (at != std::string::npos) text.replace(at, token.size(), GetSysVar(i));
  }
  return text;
}

std::string& TVTE::RemoveChar(std::string& text, char ch) {
  size_t out = 0;
  for (char c : text)
    if (c != ch) text[out++] = c;
  text.resize(out);
  return text;
}
