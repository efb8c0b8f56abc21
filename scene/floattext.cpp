#include "scene/floattext.h"

#include <locale.h>   // newlocale
#include <stdlib.h>   // strtod_l

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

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
  // The longest prefix that forms a decimal number: blanks, a sign, digits
  // with at most one point, and an exponent only when digits follow it.
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  bool any = false;
  while (digit(*p)) ++p, any = true;
  if (*p == '.')
    for (++p; digit(*p); ++p) any = true;
  if (!any) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (digit(*q)) {
      while (digit(*q)) ++q;
      p = q;
    }
  }
  const std::string number(start, p);
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  if (c) return strtod_l(number.c_str(), nullptr, c);
  std::istringstream in{number};
  in.imbue(std::locale::classic());
  double v = 0.0;
  in >> v;
  return v;
}

}  // namespace scene
