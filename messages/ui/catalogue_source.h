// The catalogues the message box and the sound player read, as they read
// them: texts by number, one text argument at most.
//
// The program opens its catalogues through the factory; the default one
// opens message catalogue files. Tests install catalogues held in memory.
// The program's language and option bits that the box and the player look
// at are kept here too, set by the program at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace msgui {

class TextCatalogue {
 public:
  virtual ~TextCatalogue() = default;
  // (Re)opens the catalogue on a DOS path, with the fixed check modulus;
  // true when it is open.
  virtual bool Load(const std::string& dosPath) = 0;
  virtual bool IsOpen() const = 0;
  virtual uint32_t Count() const = 0;
  // The finished text of message n; empty when there is none.
  virtual std::string Text(uint32_t n) = 0;
  // The same with one text argument.
  virtual std::string Text(uint32_t n, const std::string& arg) = 0;
  // Designer mode details on load and format failures.
  virtual void SetVerbose(bool on) = 0;
  // Keeps every text in memory.
  virtual void CacheAll() {}
};

using CatalogueFactory = std::function<std::unique_ptr<TextCatalogue>(const std::string& dosPath)>;

// Opens a catalogue (it may come back closed: IsOpen() false).
std::unique_ptr<TextCatalogue> OpenCatalogue(const std::string& dosPath);
// Replaces the factory; an empty one returns to the default. Returns the
// previous one.
CatalogueFactory SetCatalogueFactory(CatalogueFactory factory);

// Catalogues held in memory, by DOS path (compared without regard to case
// and after folding "." and ".."). A path without an entry opens closed.
// Texts may use "%s" for the argument.
class MemoryCatalogues {
 public:
  MemoryCatalogues();   // installs itself as the factory
  ~MemoryCatalogues();  // restores the previous factory
  MemoryCatalogues(const MemoryCatalogues&) = delete;
  MemoryCatalogues& operator=(const MemoryCatalogues&) = delete;

  void Add(const std::string& dosPath, std::map<uint32_t, std::string> texts, uint32_t count = 0);
  void Remove(const std::string& dosPath);
  // How many times the catalogue of a path was opened or loaded.
  int Loads(const std::string& dosPath) const;

 private:
  friend class MemoryCatalogue;
  struct Entry {
    std::map<uint32_t, std::string> texts;
    uint32_t count;
  };
  std::map<std::string, Entry> entries_;
  CatalogueFactory previous_;
  std::map<std::string, int> loads_;
};

// What the program has set: option bits and language.
enum : uint32_t {
  kFlagDesigner = 0x1,   // designer mode: report missing sounds and pictures
  kFlagSilent = 0x200,   // every sound request stops the sound instead
};
struct UiState {
  uint32_t flags = 0;
  std::string language;  // the Language= value
};
UiState& State();

}  // namespace msgui
