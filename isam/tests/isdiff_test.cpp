// The engine against std::multimap: the same random inserts, deletes,
// rewrites and reads on a table whose second index takes each key layout
// that matters, with the consistency check after every step. The seed comes
// from TOLMIX_ISAM_SEED when set, so a failure can be replayed.
#include "isam/tests/isrw_fixture.h"
#include "isam/engine/isrw.h"

#include <cstdlib>
#include <map>
#include <random>

namespace {

// Records: id (long at 0, the unique first index), name (6 characters at
// 4) and num (long at 10) form the second index, payload from 14.
constexpr int kNameAt = 4, kNameLen = 6, kNumAt = 10, kPayAt = 14;

// One row of the parameterised test. The descending mark stands apart from flags because it
// belongs to the num part's type, not to the key as a whole.
struct Layout {
  const char* label;
  int16_t flags;
  bool descending;  // the num part sorts downwards
};

// The two rows without ISKEY_DUPS make the second index unique, so they are the ones in which
// inserts and rewrites must be refused with ISEDUPL.
const Layout kLayouts[] = {
    {"plain", 0, false},
    {"duplicates", ISKEY_DUPS, false},
    {"duplicate compression", ISKEY_DUPS | ISKEY_DUPCOMP, false},
    {"leading compression", ISKEY_LEADCOMP, false},
    {"trailing compression", ISKEY_DUPS | ISKEY_TRAILCOMP, false},
    {"trailing zero pad", ISKEY_DUPS | ISKEY_TRAILCOMP | ISKEY_ZEROPAD, false},
    {"all compressions", ISKEY_DUPS | ISKEY_DUPCOMP | ISKEY_LEADCOMP | ISKEY_TRAILCOMP, false},
    {"descending part", ISKEY_DUPS | ISKEY_LEADCOMP, true},
    {"null keys", ISKEY_DUPS | ISKEY_NULLTEST, false},
};

// Applies each random change to the table and to a model in memory, then compares the two.
// records_ holds every live record's bytes and record number by id; model_ holds the second
// index's entries in order, null keys left out. A change reaches the model only after the engine's
// answer has been checked, so a refused duplicate leaves both sides as they were.
class Differential {
 public:
  Differential(int h, int other, const Layout& layout, uint32_t seed)
      : h_(h), layout_(layout), rng_(seed), second_(secondKey(layout)), other_(other) {
    first_.nparts = 1;
    first_.parts[0] = {0, 4, ISKIND_LONG};
  }
  // The second index: name, then num.
  static isamKey secondKey(const Layout& layout) {
    isamKey k{};
    k.flags = layout.flags;
    k.nparts = 2;
    // The high byte of a part's type carries its null character, a blank here and zero for num;
    // isNull tests for the same pair.
    k.parts[0] = {kNameAt, kNameLen, static_cast<int16_t>(ISKIND_CHAR | (' ' << 8))};
    k.parts[1] = {kNumAt, 4, static_cast<int16_t>(ISKIND_LONG | (layout.descending ? ISKIND_DESC : 0))};
    return k;
  }

  void step(int i) {
    by_ = h_;
    change();
    ischeckreport report;
    ASSERT_EQ(ischeck(h_, &report), 0) << "after step " << i << ": " << (report.faults.empty() ? "" : report.faults[0]);
    ASSERT_EQ(report.liverecords, static_cast<int32_t>(records_.size())) << "after step " << i;
  }

 private:
  // Below 150 records, rolls 0-44 insert, 45-61 erase, 62-81 rewrite and 82-99 read, so the table
  // grows; from 150 on, inserts shrink to 0-29 and erases take 30-61, which holds the size about
  // there. An empty table forces an insert, since anyId needs a record to choose. reads passes
  // false when it calls back here, so that it can't nest.
  void change(bool withReads = true) {
    int roll = pick(100);
    int target = 150;
    if (records_.empty() || roll < (records_.size() < static_cast<size_t>(target) ? 45 : 30))
      insert();
    else if (roll < 62)
      erase();
    else if (roll < 82)
      rewrite();
    else if (withReads)
      reads();
  }

  struct Stored {
    Rec r;
    int32_t recnum;
  };
  struct Entry {
    int32_t id;
    long seq;  // insertion order: the order of equal keys
  };
  using Model = std::multimap<std::string, Entry>;  // second-index key -> record

  // Gives 0 to n - 1; n must be above zero.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  // Keys come from a small range so that equal and null ones turn up often: names of 0 to 5
  // letters out of three, which leaves at least one trailing blank, and num mostly 0 to 2, with -1
  // or -2 one time in ten to test the sign.
  Rec randomRecord(int32_t id) {
    static const char kAlphabet[] = "abc";
    std::string name;
    for (int n = pick(kNameLen); n > 0; --n) name += kAlphabet[pick(3)];
    int32_t num = pick(10) == 0 ? -1 - pick(2) : pick(3);
    Rec r{};
    isputlong(id, r.b);
    isputchar(name.c_str(), r.b + kNameAt, kNameLen);
    isputlong(num, r.b + kNumAt);
    for (int i = kPayAt; i < kRecLen; ++i) r.b[i] = static_cast<char>('A' + pick(26));
    return r;
  }

  bool isNull(const Rec& r) const {
    if (!(layout_.flags & ISKEY_NULLTEST)) return false;
    for (int i = 0; i < kNameLen; ++i)
      if (r.b[kNameAt + i] != ' ') return false;
    return isgetlong(r.b + kNumAt) == 0;
  }

  // Bytes whose plain order is the index's order.
  std::string key(const Rec& r) const {
    std::string k(r.b + kNameAt, kNameLen);
    std::string num(r.b + kNumAt, 4);
    // Flipping the sign bit puts negative numbers first in byte order: -1 (FF FF FF FF) becomes 7F
    // FF FF FF, below 0 as 80 00 00 00. For a descending part the complement then reverses this.
    num[0] = static_cast<char>(num[0] ^ 0x80);
    if (layout_.descending)
      for (char& c : num) c = static_cast<char>(~c);
    return k + num;
  }

  bool unique() const { return !(layout_.flags & ISKEY_DUPS); }
  bool taken(const std::string& k) const { return unique() && model_.count(k) > 0; }

  // Equal keys are told apart by id, and erasing through the iterator takes one entry; erasing by
  // key would drop its duplicates too.
  void modelErase(const Rec& r) {
    if (isNull(r)) return;
    auto range = model_.equal_range(key(r));
    for (auto it = range.first; it != range.second; ++it)
      if (it->second.id == r.id()) {
        model_.erase(it);
        return;
      }
    FAIL() << "model lost id " << r.id();
  }
  void modelInsert(const Rec& r) {
    // emplace puts a new entry behind those with an equal key, so the multimap's order agrees with
    // seq.
    if (!isNull(r)) model_.emplace(key(r), Entry{r.id(), ++seq_});
  }

  int32_t anyId() {
    auto it = records_.begin();
    std::advance(it, pick(static_cast<int>(records_.size())));
    return it->first;
  }

  void insert() {
    // The id is used up even when the write is refused, so ids never repeat and a duplicate can
    // only come from the second index.
    Rec r = randomRecord(nextId_++);
    bool dup = !isNull(r) && taken(key(r));
    int rc = iswrite(by_, r.data());
    if (dup) {
      ASSERT_EQ(rc, -1);
      ASSERT_EQ(iserror, ISEDUPL);
      return;
    }
    ASSERT_EQ(rc, 0) << iserror;
    records_[r.id()] = {r, isrecord};
    modelInsert(r);
  }

  void erase() {
    int32_t id = anyId();
    Stored s = records_[id];
    int rc = pick(2) ? isdelete(by_, s.r.data()) : isdelrec(by_, s.recnum);
    ASSERT_EQ(rc, 0) << iserror;
    modelErase(s.r);
    records_.erase(id);
  }

  void rewrite() {
    int32_t id = anyId();
    Stored& s = records_[id];
    Rec r = pick(4) ? randomRecord(id) : s.r;
    // Copies the first 14 bytes, which are id, name and num.
    if (pick(4) == 0) std::memcpy(r.b, s.r.b, kPayAt);  // same key, new payload
    for (int i = kPayAt; i < kRecLen; ++i) r.b[i] = static_cast<char>('a' + pick(26));
    bool sameKey = isNull(r) == isNull(s.r) && key(r) == key(s.r);
    // Without the sameKey test, a record keeping its key would count as a duplicate of itself.
    bool dup = !isNull(r) && !sameKey && taken(key(r));
    int rc = pick(2) ? isrewrite(by_, r.data()) : isrewrec(by_, s.recnum, r.data());
    if (dup) {
      ASSERT_EQ(rc, -1);
      ASSERT_EQ(iserror, ISEDUPL);
      return;
    }
    ASSERT_EQ(rc, 0) << iserror;
    // An unchanged key keeps its entry and its place among equal keys; a changed one gets a new
    // seq and goes behind its new equals.
    if (!sameKey) {
      modelErase(s.r);
      modelInsert(r);
    }
    s.r = r;
  }

  void expectRecord(const Rec& got, int32_t id) {
    ASSERT_EQ(got.id(), id);
    ASSERT_EQ(std::memcmp(got.b, records_[id].r.b, kRecLen), 0) << "record " << id;
  }

  // A start and a few steps on the second index, against the model's order.
  void reads() {
    std::vector<std::pair<std::string, Entry>> order(model_.begin(), model_.end());
    int size = static_cast<int>(order.size());
    static const int kModes[] = {ISFIRST, ISLAST, ISEQUAL, ISGREAT, ISGTEQ};
    int mode = kModes[pick(5)];
    Rec probe = records_.empty() || pick(2) ? randomRecord(0) : records_[anyId()].r;
    std::string k = key(probe);
    // -1 stands for no entry. On an empty index a start at the first or last entry still succeeds,
    // and the reads after it report the end.
    int pos = -1;
    if (mode == ISFIRST) pos = size ? 0 : -1;
    if (mode == ISLAST) pos = size - 1;
    if (mode >= ISEQUAL) {
      // With keys a, b, b, c and probe b, ISGREAT lands on position 3, ISEQUAL and ISGTEQ on
      // position 1.
      auto it = mode == ISGREAT ? model_.upper_bound(k) : model_.lower_bound(k);
      if (it != model_.end() && !(mode == ISEQUAL && it->first != k))
        pos = static_cast<int>(std::distance(model_.begin(), it));
    }
    int rc = isstart(h_, &second_, 0, probe.data(), mode);
    if (mode >= ISEQUAL && pos < 0) {
      ASSERT_EQ(rc, -1);
      ASSERT_EQ(iserror, ISENOREC);
      return;
    }
    ASSERT_EQ(rc, 0) << iserror;
    // Each flag says that a read in its direction returns the entry at pos itself instead of
    // stepping off it. After a start that holds for ISNEXT, and for ISPREV only when the start was
    // at the last entry.
    bool nextCurr = true, prevCurr = mode == ISLAST, read = false;
    int32_t lastId = 0;
    for (int n = pick(8); n >= 0; --n) {
      if (pos >= 0 && pos < size && pick(4) == 0) {
        // A change in between, by this handle or another: the read goes on
        // from the entry it stood on, or from the one that now follows it.
        const auto saved = order[static_cast<size_t>(pos)];
        // Taken before the change, which may delete the record from records_.
        const int32_t savedRecnum = records_[saved.second.id].recnum;
        by_ = pick(2) ? h_ : other_;
        change(false);
        by_ = h_;
        if (::testing::Test::HasFatalFailure()) return;
        order.assign(model_.begin(), model_.end());
        size = static_cast<int>(order.size());
        // Finds the saved entry itself if it survived, otherwise the first one behind its old
        // place; seq decides among equal keys.
        auto after = [&](const std::pair<std::string, Entry>& e) {
          return e.first > saved.first || (e.first == saved.first && e.second.seq >= saved.second.seq);
        };
        pos = 0;
        while (pos < size && !after(order[static_cast<size_t>(pos)])) ++pos;
        if (pos < size && order[static_cast<size_t>(pos)].second.seq != saved.second.seq &&
            records_[order[static_cast<size_t>(pos)].second.id].recnum == savedRecnum)
          return;  // the record moved just past its old place: the engine takes it for the same entry
        // The old entry is gone and pos names its unread follower. With a, b, c and b deleted
        // while standing on it, pos 1 is now c: ISNEXT must return c, not step over it, and ISPREV
        // returns a.
        if (pos == size || order[static_cast<size_t>(pos)].second.seq != saved.second.seq) nextCurr = true;
      }
      bool next = pick(3) != 0;
      int want = next ? (nextCurr ? pos : pos + 1) : (prevCurr ? pos : pos - 1);
      Rec got{};
      rc = isread(h_, got.data(), next ? ISNEXT : ISPREV);
      if (want < 0 || want >= size) {
        ASSERT_EQ(rc, -1);
        ASSERT_EQ(iserror, ISEENDFILE);
        (next ? prevCurr : nextCurr) = true;
        continue;
      }
      ASSERT_EQ(rc, 0) << iserror;
      expectRecord(got, order[static_cast<size_t>(want)].second.id);
      pos = want;
      // Once an entry has been read, either direction steps away from it.
      nextCurr = prevCurr = false;
      read = true;
      lastId = got.id();
    }
    if (read && pick(6) == 0) {
      ASSERT_EQ(isdelcurr(h_), 0) << iserror;
      modelErase(records_[lastId].r);
      records_.erase(lastId);
    } else if (!records_.empty() && pick(3) == 0) {
      int32_t id = anyId();
      Rec got = rec(id);
      // The probe needs only the id; the ISCURR read then fills the buffer with the stored bytes
      // for the comparison.
      ASSERT_EQ(isstart(h_, &first_, 0, got.data(), ISEQUAL), 0);
      ASSERT_EQ(isread(h_, got.data(), ISCURR), 0);
      expectRecord(got, id);
    }
  }

  int h_;
  // Reads stay on h_, whose position is under test; reads lends by_ to the other handle for single
  // changes.
  int by_ = -1;  // the handle that makes the changes
  Layout layout_;
  std::mt19937 rng_;
  isamKey first_{};
  isamKey second_;
  Model model_;
  // Ordered by id, so anyId picks the same record when a seed is replayed.
  std::map<int32_t, Stored> records_;
  int32_t nextId_ = 1;
  long seq_ = 0;
  int other_ = -1;  // a second handle on the table
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.label; }

class DifferentialTest : public RecordTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(DifferentialTest, AgreesWithMultimap) {
  const char* env = std::getenv("TOLMIX_ISAM_SEED");
  // Base 0 accepts decimal, octal and 0x forms.
  uint32_t seed = env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 0)) : 20261218u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  isamKey k = idKey();
  int h = table(k);
  addIndex(h, Differential::secondKey(GetParam()));
  Differential d(h, reopen(), GetParam(), seed);
  for (int i = 0; i < 500; ++i) {
    d.step(i);
    // A failed ASSERT leaves only the function it stands in, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(KeyLayouts, DifferentialTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           // Test names allow no blanks, so "null keys" becomes null_keys.
                           std::string name;
                           for (const char* c = info.param.label; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
