/*
 * Tests file paths and script-given names, and measures a value display's width by printing both
 * values and taking the longer text.
 */
#include "scene/objfiles.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "platform/files.h"

namespace scene {

bool IsFile(const std::string& dosPath) {
  struct stat st;
  return !dosPath.empty() && dosPath.size() <= kMaxPath &&
         plat::StatPath(dosPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PlainName(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}

std::string FixedText(float value, int decimals) {
  const int dec = decimals < 0 ? 0 : decimals > 18 ? 18 : decimals;
  const double v = double(value);
  char buf[64];
  // Below 1E7 the fixed text needs at most a sign, 7 digits, a point and 18 decimals, which fits
  // buf.
  if (std::isfinite(v) && std::fabs(v) < 1e7) std::snprintf(buf, sizeof buf, "%.*f", dec, v);
  else std::snprintf(buf, sizeof buf, "%.6E", v);
  return buf;
}

int32_t DigitsOf(float a, float b, int decimals) {
  const size_t la = FixedText(a, decimals).size(), lb = FixedText(b, decimals).size();
  return int32_t(la > lb ? la : lb);
}

}  // namespace scene
