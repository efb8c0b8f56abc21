// The scene engine's ports bound to the program's own objects: the
// configuration values, product data directory and option bits, the trace
// file, and the VTE message catalogue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scene/vte_ports.h"

class TLogerr;
class TMessages;

namespace scene {

// AppConfig, AppProduct and AppFlags.
class ProgramEnv : public SceneEnv {
 public:
  std::string Config(int i) override;
  std::string DataDir() override;
  uint32_t Flags() override;
  std::string Title() override { return title; }
  std::string title;   // the application's title, the caption of script dialogs
};

// The trace file: every line through TLogerr::Printf.
class LogerrTrace : public SceneTrace {
 public:
  explicit LogerrTrace(TLogerr* log) : log_(log) {}
  void Line(const std::string& text) override;

 private:
  TLogerr* log_;
};

// The VTE catalogue "MSG\<language>\VTE.MSG" with the engine's argument
// formats, and the scripts' own catalogues opened with the COMMON key.
class CatalogueTexts : public SceneTexts {
 public:
  // commonVersion: the version word of the COMMON catalogue's header (high
  // byte major, low byte minor); commonKey: its key word.
  CatalogueTexts(const std::string& language, uint32_t commonVersion, uint32_t commonKey,
                 bool designer);
  ~CatalogueTexts() override;
  std::string Vte(int n, const std::vector<SceneArg>& args) override;
  bool Read(const std::string& path, int n, std::string& text) override;
  TMessages* Messages() { return vte_.get(); }

 private:
  std::unique_ptr<TMessages> vte_;
  uint32_t commonKey_;
  bool designer_;
};

}  // namespace scene
