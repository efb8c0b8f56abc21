// The built demo course's pictures load as the scene engine loads them, and
// the pictures that go together fit: every mask has its picture's size, the
// digit strips and the frames of an animation share one size.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "platform/dospath.h"
#include "platform/gui/image.h"

namespace {

const std::string kCourse = DEMO_COURSE_DIR;

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".BMP") == 0) out.push_back(name);
    }
    closedir(d);
  }
  return out;
}

gui::TBitmap Load(const std::string& rel) {
  gui::TBitmap b;
  EXPECT_TRUE(b.LoadFromFile(plat::DosPath(kCourse + "/" + rel))) << rel;
  return b;
}

TEST(DemoCoursePictures, EveryPictureLoadsAndEveryMaskFitsItsPicture) {
  const std::vector<std::string> pictures = Files(kCourse + "/BMP");
  ASSERT_GE(pictures.size(), 20u);
  for (const std::string& p : pictures) {
    const gui::TBitmap b = Load("BMP/" + p);
    EXPECT_FALSE(b.Empty()) << p;
  }
  const std::vector<std::string> masks = Files(kCourse + "/BMP/MASK");
  ASSERT_GE(masks.size(), 3u);
  for (const std::string& m : masks) {
    const gui::TBitmap mask = Load("BMP/MASK/" + m);
    const gui::TBitmap picture = Load("BMP/" + m);
    EXPECT_EQ(mask.Width(), picture.Width()) << m;
    EXPECT_EQ(mask.Height(), picture.Height()) << m;
  }
}

TEST(DemoCoursePictures, StripsAndFramesShareTheirSize) {
  const gui::TBitmap blank = Load("BMP/METER.BMP");
  for (char c : std::string("0123456789#-")) {
    const gui::TBitmap s = Load(std::string("BMP/METER") + c + ".BMP");
    EXPECT_EQ(s.Width(), blank.Width()) << c;
    EXPECT_EQ(s.Height(), blank.Height()) << c;
  }
  const gui::TBitmap lamp = Load("BMP/LAMPF.BMP");
  for (const char* f : {"#00", "#01", "#02", "#03"}) {
    const gui::TBitmap s = Load(std::string("BMP/LAMPF") + f + ".BMP");
    EXPECT_EQ(s.Width(), lamp.Width()) << f;
    EXPECT_EQ(s.Height(), lamp.Height()) << f;
  }
  // The window's icon.
  const QImage icon(QString::fromStdString(kCourse + "/BMP/DEMO.ICO"));
  EXPECT_EQ(icon.width(), 32);
  EXPECT_EQ(icon.height(), 32);
  // The background fits the scene beside the question panel (1008 - 299 wide).
  const gui::TBitmap plant = Load("BMP/PLANT.BMP");
  EXPECT_LE(plant.Width(), 1008 - 299);
  EXPECT_LE(plant.Height(), 749 - 25);
}

}  // namespace
