// Exact node bytes: a plain split at the node-full boundary, a compressed
// leaf and a duplicate-compressed leaf.
#include "btree_fixture.h"
#include "isam/btree/isnav.h"

namespace {

bytes node_bytes(btree& t, int32_t n) { return t.st.disk.at(n); }

// Used length, the entry bytes, and the node's trailer.
void expect_node(const bytes& node, const bytes& entries, int level) {
  const size_t used = 2 + entries.size();
  ASSERT_EQ(node[0] * 256 + node[1], static_cast<int>(used));
  EXPECT_EQ(bytes(node.begin() + 2, node.begin() + used), entries);
  const size_t size = node.size();
  EXPECT_EQ(node[size - 3], 0);
  EXPECT_EQ(node[size - 2], level);
  EXPECT_EQ(node[size - 1], 0);
}

bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

} // namespace

TEST(IsNodeBytes, PlainLeafSplitsAtTheFullBoundary) {
  btree t(char_key(4, 0), 1024);
  for (uint32_t v = 1; v <= 127; v++)
    t.insert(be4(2 * v), static_cast<int32_t>(v));
  t.flush();
  // 127 entries of 8 bytes: used length 1018, still one leaf.
  ASSERT_EQ(node_bytes(t, t.root)[0] * 256 + node_bytes(t, t.root)[1], 1018);
  ASSERT_EQ(t.st.highest, 1);

  t.st.writelog.clear();
  t.insert(be4(3), 500); // among the first half
  t.flush();
  // New nodes first (the left node 2, the root's old content 3), the root last.
  EXPECT_EQ(t.st.writelog, (std::vector<int32_t>{2, 3, 1}));
  auto left = t.node(2), right = t.node(3);
  EXPECT_EQ(left->ents.count, 64); // the first 63 and the new key
  EXPECT_EQ(right->ents.count, 64);
  EXPECT_EQ(bytes(left->ents.keyat(4, 1), left->ents.keyat(4, 2)), be4(3));
  EXPECT_EQ(bytes(right->ents.keyat(4, 0), right->ents.keyat(4, 1)), be4(2 * 64));
  // The root keeps its number, one level up, two entries with one separator.
  const bytes sep = be4(2 * 63);
  expect_node(node_bytes(t, 1), cat({sep, be4(2), sep, be4(3)}), 1);
  EXPECT_EQ(t.check().size(), 128u);
}

TEST(IsNodeBytes, PlainSplitWhenTheNewKeyIsPastTheMiddle) {
  btree t(char_key(4, 0), 1024);
  for (uint32_t v = 1; v <= 127; v++)
    t.insert(be4(2 * v), static_cast<int32_t>(v));
  t.insert(be4(201), 500);
  t.flush();
  EXPECT_EQ(t.node(2)->ents.count, 63);
  EXPECT_EQ(t.node(3)->ents.count, 65);
  EXPECT_EQ(t.check().size(), 128u);
}

TEST(IsNodeBytes, AscendingInsertsFillEveryLeftNode) {
  btree t(char_key(4, 0), 1024);
  for (uint32_t v = 1; v <= 128; v++)
    t.insert(be4(v), static_cast<int32_t>(v));
  t.flush();
  EXPECT_EQ(t.node(2)->ents.count, 127); // every old entry stays left
  auto right = t.node(3);
  ASSERT_EQ(right->ents.count, 1); // the new key alone
  EXPECT_EQ(right->ents.pointers[0], 128);
  expect_node(node_bytes(t, 1), cat({be4(127), be4(2), be4(127), be4(3)}), 1);
  for (uint32_t v = 129; v <= 400; v++)
    t.insert(be4(v), static_cast<int32_t>(v));
  t.flush();
  auto all = t.check();
  ASSERT_EQ(all.size(), 400u);
  auto root = t.node(1);
  for (int i = 0; i + 1 < root->ents.count; i++)
    EXPECT_EQ(t.node(root->ents.pointers[i])->ents.count, 127) << i;
}

TEST(IsNodeBytes, LeadingAndTrailingCompressedLeaf) {
  btree t(char_key(8, ISKEY_LEADCOMP | ISKEY_TRAILCOMP), 1024);
  t.insert(text("ABCD    "), 1);
  t.insert(text("ABCE    "), 2);
  t.flush();
  expect_node(node_bytes(t, 1),
              cat({{0x00, 0x04, 0x41, 0x42, 0x43, 0x44}, be4(1), {0x03, 0x04, 0x45}, be4(2)}), 0);
  // A key between them re-packs the follower against the new key.
  t.insert(text("ABCDE   "), 3);
  t.flush();
  expect_node(node_bytes(t, 1),
              cat({{0x00, 0x04, 0x41, 0x42, 0x43, 0x44}, be4(1), {0x04, 0x03, 0x45}, be4(3),
                   {0x03, 0x04, 0x45}, be4(2)}),
              0);
}

TEST(IsNodeBytes, DuplicateCompressedLeaf) {
  const int16_t flags = ISKEY_DUPS | ISKEY_DUPCOMP | ISKEY_LEADCOMP | ISKEY_TRAILCOMP;
  btree t(char_key(4, flags), 1024);
  for (int32_t r = 1; r <= 3; r++)
    t.insert(text("AB  "), r);
  t.flush();
  // The key once; the first two entries carry the repeat flag; serials 0, 1, 2.
  const bytes flagged1 = {0x80, 0, 0, 1}, flagged2 = {0x80, 0, 0, 2};
  expect_node(node_bytes(t, 1),
              cat({{0x00, 0x02, 0x41, 0x42}, be4(0), flagged1, be4(1), flagged2, be4(2), be4(3)}), 0);
  // Deleting the middle one keeps the third readable.
  ASSERT_TRUE(t.remove(text("AB  "), 2));
  t.flush();
  expect_node(node_bytes(t, 1), cat({{0x00, 0x02, 0x41, 0x42}, be4(0), flagged1, be4(2), be4(3)}), 0);
  auto leaf = t.check();
  ASSERT_EQ(leaf.size(), 2u);
  EXPECT_EQ(leaf[1].key, text("AB  "));
  EXPECT_EQ(leaf[1].rec, 3);
  EXPECT_EQ(leaf[1].serial, 2u);
}

TEST(IsNodeBytes, DamagedNodesRaiseCorrupt) {
  btree t(char_key(4, 0), 128);
  for (uint32_t v = 1; v <= 60; v++)
    t.insert(be4(v), static_cast<int32_t>(v));
  t.flush();
  const bytes good = node_bytes(t, 2);
  struct Case {
    const char* what;
    int at;
    uint8_t value;
  };
  const Case cases[] = {
      {"used length past the node", 0, 0x7F},
      {"used length below 2", 1, 0x01},
      {"used length off the entry grid", 1, 13},
      {"level not one below the parent", 126, 3},
      {"negative level", 126, 0xFF},
  };
  for (const Case& k : cases) {
    bytes bad = good;
    if (k.at == 1)
      bad[0] = 0;
    bad[k.at] = k.value;
    t.st.disk[2] = bad;
    ispath_drop(&t.c, ISDROP_ALL);
    EXPECT_EQ(t.raised([&] { isnav_first(t.st, &t.c); }), ISERR_CORRUPT) << k.what;
  }
  // A child pointer back to the root, or to node 0.
  for (int32_t target : {1, 0}) {
    bytes rootb = node_bytes(t, 1);
    t.st.disk[2] = good;
    bytes bad = rootb;
    bad[2 + 4 + 3] = static_cast<uint8_t>(target); // first entry's pointer
    t.st.disk[1] = bad;
    ispath_drop(&t.c, ISDROP_ALL);
    EXPECT_EQ(t.raised([&] { isnav_first(t.st, &t.c); }), ISERR_CORRUPT) << target;
    t.st.disk[1] = rootb;
  }
  ispath_drop(&t.c, ISDROP_ALL);
  EXPECT_TRUE(isnav_first(t.st, &t.c));
}

TEST(IsNodeBytes, DamagedCompressedNodeRaisesCorrupt) {
  btree t(char_key(8, ISKEY_LEADCOMP | ISKEY_TRAILCOMP), 1024);
  t.insert(text("ABCD    "), 1);
  t.insert(text("ABCE    "), 2);
  t.flush();
  bytes bad = t.st.disk.at(1);
  bad[2 + 10] = 0x07; // second entry: 7 shared + 4 pad > 8
  t.st.disk[1] = bad;
  ispath_drop(&t.c, ISDROP_ALL);
  EXPECT_EQ(t.raised([&] { isnav_first(t.st, &t.c); }), ISERR_CORRUPT);
}

TEST(IsNodeBytes, CheckerNamesWhatIsWrong) {
  btree t(char_key(4, 0), 128);
  for (uint32_t v = 1; v <= 60; v++)
    t.insert(be4(v), static_cast<int32_t>(v));
  t.flush();
  EXPECT_EQ(ispath_check(t.st, &t.c, nullptr, nullptr), "");
  const bytes rootb = t.st.disk.at(1);
  // Two root entries naming one child.
  bytes twice = rootb;
  std::copy(twice.begin() + 2 + 4, twice.begin() + 2 + 8, twice.begin() + 2 + 8 + 4);
  t.st.disk[1] = twice;
  EXPECT_EQ(ispath_check(t.st, &t.c, nullptr, nullptr), "node 2: reached twice");
  // Leaf entries swapped.
  t.st.disk[1] = rootb;
  bytes leaf = t.st.disk.at(2);
  std::swap_ranges(leaf.begin() + 2, leaf.begin() + 10, leaf.begin() + 10);
  t.st.disk[2] = leaf;
  EXPECT_EQ(ispath_check(t.st, &t.c, nullptr, nullptr), "node 2: entries out of order");
}
