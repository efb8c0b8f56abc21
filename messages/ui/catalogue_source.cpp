/*
 * Supplies text catalogues through a replaceable factory, so callers need not know where the texts
 * live. OpenCatalogue asks the current factory and turns a null result into a closed catalogue;
 * the initial factory gives closed ones too. A MemoryCatalogues object puts its own factory in
 * place for its lifetime, and the catalogues it opens look up entries by folded, upper-cased path.
 * Such objects nest, so destroy them in reverse order of creation, after the catalogues they
 * opened, which refer back to them.
 */
#include "messages/ui/catalogue_source.h"

#include "platform/dospath.h"

#include <algorithm>
#include <cctype>

namespace msgui {

namespace {

// A catalogue that never opens: every text is empty.
class ClosedCatalogue : public TextCatalogue {
 public:
  bool Load(const std::string&) override { return false; }
  bool IsOpen() const override { return false; }
  uint32_t Count() const override { return 0; }
  std::string Text(uint32_t) override { return {}; }
  std::string Text(uint32_t, const std::string&) override { return {}; }
  void SetVerbose(bool) override {}
};

std::unique_ptr<TextCatalogue> DefaultFactory(const std::string&) {
  return std::make_unique<ClosedCatalogue>();
}

CatalogueFactory& Factory() {
  // Built on the first call, so it is ready even for a caller that runs during static
  // initialisation.
  static CatalogueFactory factory = DefaultFactory;
  return factory;
}

std::string Key(const std::string& dosPath) {
  std::string k = plat::NormalizeDos(dosPath);
  for (char& c : k) c = char(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

}  // namespace

class MemoryCatalogue : public TextCatalogue {
 public:
  explicit MemoryCatalogue(MemoryCatalogues& owner) : owner_(owner) {}
  bool Load(const std::string& dosPath) override {
    // Counted before the lookup, so an attempt on a path without an entry counts as well.
    ++owner_.loads_[Key(dosPath)];
    auto it = owner_.entries_.find(Key(dosPath));
    entry_ = it == owner_.entries_.end() ? nullptr : &it->second;
    return entry_ != nullptr;
  }
  bool IsOpen() const override { return entry_ != nullptr; }
  uint32_t Count() const override { return entry_ ? entry_->count : 0; }
  std::string Text(uint32_t n) override {
    if (!entry_ || n >= entry_->count) return {};
    auto it = entry_->texts.find(n);
    return it == entry_->texts.end() ? std::string() : it->second;
  }
  std::string Text(uint32_t n, const std::string& arg) override {
    std::string t = Text(n);
    // Only the first "%s" is replaced, and the inserted argument is not searched again.
    const size_t at = t.find("%s");
    if (at != std::string::npos) t.replace(at, 2, arg);
    return t;
  }
  void SetVerbose(bool) override {}

 private:
  MemoryCatalogues& owner_;
  const MemoryCatalogues::Entry* entry_ = nullptr;
};

std::unique_ptr<TextCatalogue> OpenCatalogue(const std::string& dosPath) {
  std::unique_ptr<TextCatalogue> c = Factory()(dosPath);
  if (!c) c = std::make_unique<ClosedCatalogue>();
  return c;
}

CatalogueFactory SetCatalogueFactory(CatalogueFactory factory) {
  CatalogueFactory previous = Factory();
  // Calling an empty std::function throws, so the default takes its place here.
  Factory() = factory ? std::move(factory) : CatalogueFactory(DefaultFactory);
  return previous;
}

MemoryCatalogues::MemoryCatalogues() {
  previous_ = SetCatalogueFactory([this](const std::string& dosPath) {
    auto c = std::make_unique<MemoryCatalogue>(*this);
    c->Load(dosPath);
    return std::unique_ptr<TextCatalogue>(std::move(c));
  });
}

MemoryCatalogues::~MemoryCatalogues() { SetCatalogueFactory(previous_); }

void MemoryCatalogues::Add(const std::string& dosPath, std::map<uint32_t, std::string> texts,
                           uint32_t count) {
  // The map is ordered, so its last key is the highest number: texts 0 and 7 give a count of 8,
  // and 1 to 6 read as empty.
  if (count == 0 && !texts.empty()) count = texts.rbegin()->first + 1;
  entries_[Key(dosPath)] = Entry{std::move(texts), count};
}

int MemoryCatalogues::Loads(const std::string& dosPath) const {
  auto it = loads_.find(Key(dosPath));
  return it == loads_.end() ? 0 : it->second;
}

void MemoryCatalogues::Remove(const std::string& dosPath) { entries_.erase(Key(dosPath)); }

UiState& State() {
  static UiState state;
  return state;
}

}  // namespace msgui
