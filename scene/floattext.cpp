#include "scene/floattext.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <locale>

namespace scene {

std::string FloatToStr(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (v == 0) return "0";
  // 15 significant digits as d.dddddddddddddde±x (the C locale's '.', but
  // the point is found by position, not by character).
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 14);
  int exp = std::atoi(buf + 17);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = v < 0 ? "-" : "";
  if (exp < 15 && exp >= -5) {
    if (exp < 0) {
      out += "0." + std::string(size_t(-exp - 1), '0') + digits;
    } else if (int(digits.size()) <= exp + 1) {
      out += digits + std::string(size_t(exp + 1 - int(digits.size())), '0');
    } else {
      out += digits.substr(0, size_t(exp + 1)) + "." + digits.substr(size_t(exp + 1));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += "E" + std::to_string(exp);
  return out;
}

double CAtof(const char* s) {
  if (!s) return 0.0;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  std::istringstream in{std::string(s)};
  in.imbue(std::locale::classic());
  double v = 0.0;
  if (!(in >> v)) return 0.0;
  return v;
}

}  // namespace scene
