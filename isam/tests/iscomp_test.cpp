/*
 * Checks how keys are packed in index nodes: what iscomp_pack writes for a key given the one
 * before it, and that iscomp_unpack and iscomp_skip read it back. Fixed examples pin the exact
 * bytes. The round trip appends packed entries to a node buffer and decodes them in the same
 * order, since a packed key may depend on its predecessor. The last test passes malformed nodes
 * and bad offsets, which must give -1.
 */
#include "isam/btree/iscomp.h"
#include "isam/btree/iskey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using bytes = std::vector<uint8_t>;

namespace {

// Returns just the key part of an entry. A null prev stands for the first key of a node, and an
// empty result means that the key repeats prev. The two extra bytes in out are room for the
// counts.
bytes pack(const bytes* prev, const bytes& key, int flags) {
  uint8_t out[ISKEY_MAXLEN + 2];
  int n = iscomp_pack(out, prev ? prev->data() : nullptr, key.data(), flags, static_cast<int>(key.size()));
  return bytes(out, out + n);
}

} // namespace

TEST(IsComp, PackExamples) {
  const int lt = ISKEY_LEADCOMP | ISKEY_TRAILCOMP;
  const bytes abxy = {0x41, 0x42, 0x58, 0x59}, abcd = {0x41, 0x42, 0x43, 0x44};
  const bytes ab__ = {0x41, 0x42, 0x20, 0x20};
  EXPECT_EQ(pack(&abxy, abcd, lt), (bytes{0x02, 0x00, 0x43, 0x44}));
  EXPECT_EQ(pack(&ab__, ab__, lt | ISKEY_DUPCOMP), bytes{});
  EXPECT_EQ(pack(&ab__, ab__, lt), (bytes{0x04, 0x00}));
  EXPECT_EQ(pack(nullptr, ab__, lt), (bytes{0x00, 0x02, 0x41, 0x42}));
  // With ISKEY_ZEROPAD the pad is 0, so the blanks are stored as data; without ISKEY_LEADCOMP
  // there is a single count byte.
  EXPECT_EQ(pack(nullptr, ab__, ISKEY_TRAILCOMP | ISKEY_ZEROPAD), (bytes{0x00, 0x41, 0x42, 0x20, 0x20}));
  EXPECT_EQ(pack(&abxy, abcd, ISKEY_DUPCOMP), abcd);
  // Trailing pad never reaches into the shared leading bytes.
  const bytes a___ = {0x41, 0x20, 0x20, 0x20};
  EXPECT_EQ(pack(&ab__, a___, lt), (bytes{0x01, 0x03}));
}

TEST(IsComp, CountsStayBelow128) {
  const int lt = ISKEY_LEADCOMP | ISKEY_TRAILCOMP;
  bytes prev(200, 'x'), key(200, 'x');
  key[199] = 'y';
  bytes p = pack(&prev, key, lt);
  // 199 leading bytes are shared, but a count stops at 127, so 200 - 127 = 73 key bytes follow the
  // two counts.
  ASSERT_EQ(p[0], 127);
  EXPECT_EQ(p.size(), 2u + 200 - 127);
  bytes blank(200, ' ');
  p = pack(nullptr, blank, lt);
  EXPECT_EQ(p[1], 127);
}

// Random keys packed one after another decode back, for every flag set.
TEST(IsComp, RoundTripEveryFlagSet) {
  std::mt19937 rng(7);
  for (int flags = 0; flags < 0x20; flags++) {
    if (!(flags & ISKEY_COMPRESSED))
      continue;
    for (int keylen : {1, 6, 140}) {
      const int sw = (flags & ISKEY_DUPS) ? 4 : 0;
      std::vector<bytes> keys;
      bytes node = {0, 0};
      const uint8_t alphabet[] = {'a', 'b', ' ', 0};
      for (int i = 0; i < 40; i++) {
        bytes k(keylen);
        if (!keys.empty() && rng() % 3 == 0)
          k = keys.back();
        else
          for (int j = 0; j < keylen; j++)
            k[j] = (j > keylen / 2 && rng() % 2) ? alphabet[2 + (flags & ISKEY_ZEROPAD ? 1 : 0)]
                                                 : alphabet[rng() % 4];
        bytes part = pack(keys.empty() ? nullptr : &keys.back(), k, flags);
        // A repeated key adds no key bytes; the high bit in the first of the previous entry's last
        // four bytes announces it. The values pushed stay below 40, so that bit is free.
        if (part.empty())
          node[node.size() - 4] |= 0x80; // repeat flag of the previous entry
        node.insert(node.end(), part.begin(), part.end());
        for (int j = 0; j < sw + 4; j++)
          node.push_back(static_cast<uint8_t>(i));
        keys.push_back(k);
      }
      bytes key(keylen, 0xEE);
      int32_t off = 2;
      bool flag = false;
      for (size_t i = 0; i < keys.size(); i++) {
        // The entries must be read in order: key still holds the previous key, which this call
        // builds on, and flag, set by the previous call, tells whether this entry repeats it.
        off = iscomp_unpack(node.data(), static_cast<int32_t>(node.size()), off, !flag, flags, keylen, sw,
                            key.data(), &flag);
        ASSERT_GT(off, 0) << flags;
        ASSERT_EQ(key, keys[i]) << "flags " << flags << " entry " << i;
      }
      EXPECT_EQ(off, static_cast<int32_t>(node.size()));
      bytes walked(keylen);
      EXPECT_EQ(iscomp_skip(node.data(), walked.data(), 2, off, false, flags, keylen, sw), off - 2);
      EXPECT_EQ(walked, keys.back());
    }
  }
}

TEST(IsComp, MalformedEntriesAreRefused) {
  const int lt = ISKEY_LEADCOMP | ISKEY_TRAILCOMP;
  uint8_t key[4] = {};
  bool flag;
  struct Case {
    const char* what;
    bytes node;
  };
  const Case cases[] = {
      {"lead count with high bit", {0, 0, 0x80, 0x00, 1, 2, 3, 4, 0, 0, 0, 1}},
      {"counts above key length", {0, 0, 0x03, 0x02, 0, 0, 0, 1}},
      {"key bytes past the end", {0, 0, 0x00, 0x00, 1, 2, 3}},
      {"pointer past the end", {0, 0, 0x00, 0x04, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(iscomp_unpack(c.node.data(), static_cast<int32_t>(c.node.size()), 2, true, lt, 4, 0, key, &flag), -1)
        << c.what;
  // Each entry is two counts and a four-byte pointer, so they end at 8 and 14. That makes 13 no
  // boundary, and a walk from 2 to 14 covers 12 bytes.
  const bytes ok = {0, 0, 0x00, 0x04, 0, 0, 0, 1, 0x04, 0x00, 0, 0, 0, 2};
  EXPECT_EQ(iscomp_unpack(ok.data(), 14, 1, true, lt, 4, 0, key, &flag), -1); // offset below 2
  EXPECT_EQ(iscomp_skip(ok.data(), nullptr, 2, 13, false, lt, 4, 0), -1);    // not on a boundary
  EXPECT_EQ(iscomp_skip(ok.data(), nullptr, 2, 14, false, lt, 4, 0), 12);
}
