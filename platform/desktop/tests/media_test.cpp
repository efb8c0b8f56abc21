#include "platform/desktop/media.h"

#include <gtest/gtest.h>

namespace {

const char kMounts[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 11:0 / /media/cdrom ro,relatime shared:7 - iso9660 /dev/sr0 ro\n"
    "31 22 11:1 / /media/dvd\\040disc ro - udf /dev/sr1 ro\n"
    "32 22 0:40 / /media/cdrom/extra rw - tmpfs tmpfs rw\n"
    "33 22 8:2 / /srv rw - ext4 /dev/sda2 rw\n"
    "34 22 11:2 / /srv ro - iso9660 /dev/sr2 ro\n"
    "broken line\n";

TEST(MediaTest, TheMountHoldingAPathGivesItsType) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/opt/tolmix/tolmix", "ext4"},
      {"/media/cdrom/TOLMIX/tolmix", "iso9660"},
      {"/media/cdrom", "iso9660"},
      {"/media/cdromx/tolmix", "ext4"},               // a name that only begins alike
      {"/media/dvd disc/tolmix", "udf"},              // escaped blank in the mount point
      {"/media/cdrom/extra/tolmix", "tmpfs"},         // the deepest mount wins
      {"/srv/tolmix", "iso9660"},                     // a later mount over the same point
  };
  for (const Case& c : cases) EXPECT_EQ(plat::MountFsType(kMounts, c.path), c.type) << c.path;
  EXPECT_EQ(plat::MountFsType("", "/x"), "");
}

TEST(MediaTest, CdromTypesAndTheAnswerSeam) {
  EXPECT_TRUE(plat::IsCdromFsType("iso9660"));
  EXPECT_TRUE(plat::IsCdromFsType("udf"));
  EXPECT_FALSE(plat::IsCdromFsType("ext4"));
  EXPECT_FALSE(plat::IsCdromFsType(""));
  // This test runs from a writable build tree, not a CD-ROM.
  EXPECT_FALSE(plat::IsOnCdrom("C:\\tmp"));
  plat::SetCdromAnswer(true);
  EXPECT_TRUE(plat::IsOnCdrom("C:\\tmp"));
  plat::SetCdromAnswer(std::nullopt);
  EXPECT_FALSE(plat::IsOnCdrom("C:\\tmp"));
}

}  // namespace
