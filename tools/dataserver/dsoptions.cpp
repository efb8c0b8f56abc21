/*
 * Turns the command line into Options. One pass over the arguments stores each option's value as
 * soon as it passes its range check and collects the rest as positional arguments, which are read
 * after the loop as directory, port and address. Options may therefore stand before, between or
 * after them, and a repeated option keeps its last value. After a failure, settings read earlier
 * remain changed.
 */
#include "tools/dataserver/dsoptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace ds {
namespace {

// Takes the whole text as one decimal number within low to high; "12x" fails because strtoll stops
// at the x. On failure *out is left as it was.
bool Number(const std::string& text, long long low, long long high, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an older error would otherwise refuse
  // a good number.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

// The defaults and the smaller option list are plain text here, so they have to be changed
// together with Options, Limits and the settings table.
std::string Usage() {
  return std::string("usage: tolmix-dataserver") +
         " [--workers N] [--max-connections N] [--max-unidentified N] [--idle SECONDS]"
         " [--block SECONDS] [--max-upload BYTES] DIRECTORY [PORT [ADDRESS]]\n"
         "Serves the GROUP and USERS tables and the learners' files of DIRECTORY to the program\n"
         "on PORT (default 7070, 0: any free port) of ADDRESS (default 127.0.0.1).\n"
         "  --workers N           processes serving the port (default 1)\n"
         "  --max-connections N   connections at once (default 1024)\n"
         "  --max-unidentified N  of them, connections without an identified learner (default 256)\n"
         "  --idle SECONDS        a connection without a request for this long is closed (default 3600)\n"
         "  --block SECONDS       a block begun must be complete, a reply taken, within this (default 10)\n"
         "  --max-upload BYTES    bytes one upload may reach (default 16777216)";
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  struct Setting {
    const char* name;
    long long low, high;
    std::function<void(long long)> set;
  };
  // One row per option: the range is checked before set runs, so the casts see only values within
  // the row's limits.
  const Setting settings[] = {
      {"--workers", 1, SharedCounts::MaxWorkers, [o](long long v) { o->workers = static_cast<int>(v); }},
      {"--max-connections", 1, 1000000, [o](long long v) { o->limits.maxConnections = static_cast<int>(v); }},
      {"--max-unidentified", 1, 1000000, [o](long long v) { o->limits.maxUnidentified = static_cast<int>(v); }},
      {"--idle", 1, 7 * 24 * 3600, [o](long long v) { o->limits.idleSeconds = static_cast<int>(v); }},
      {"--block", 1, 3600, [o](long long v) { o->limits.blockSeconds = static_cast<int>(v); }},
      {"--max-upload", 1024, 1ll << 32, [o](long long v) { o->limits.maxUpload = static_cast<size_t>(v); }},
  };
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      // Returns before the directory is required, so the caller has to look at help before using
      // dir.
      o->help = true;
      return true;
    }
    // A negative number is a bad port, said below; anything else that
    // begins with "-" is an option.
    if (arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
      positional.push_back(arg);
      continue;
    }
    std::string value;
    // "--idle=60" becomes "--idle" and "60". "--idle=" gives an empty value, which Number refuses;
    // the next argument is not taken instead.
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    const Setting* found = nullptr;
    for (const Setting& s : settings)
      if (arg == s.name) found = &s;
    if (!found) {
      *error = "unknown option " + arg;
      return false;
    }
    if (eq == std::string::npos) {
      if (i + 1 >= argc) {
        *error = arg + ": a value is missing";
        return false;
      }
      // The next argument is the value whatever it looks like, so "--idle -5" fails on the range,
      // not as an unknown option.
      value = argv[++i];
    }
    long long v = 0;
    if (!Number(value, found->low, found->high, &v)) {
      *error = arg + ": " + value + ": not a number from " + std::to_string(found->low) + " to " +
               std::to_string(found->high);
      return false;
    }
    found->set(v);
  }
  if (positional.empty() || positional.size() > 3) {
    *error = "a directory, and at most a port and an address, are expected";
    return false;
  }
  o->dir = positional[0];
  if (positional.size() > 1) {
    long long port = 0;
    if (!Number(positional[1], 0, 65535, &port)) {
      *error = positional[1] + ": not a port number";
      return false;
    }
    o->port = static_cast<int>(port);
  }
  if (positional.size() > 2) o->address = positional[2];
  // Done after the loop because the two options may come in either order: 500 unidentified with
  // 100 connections becomes 100.
  if (o->limits.maxUnidentified > o->limits.maxConnections) o->limits.maxUnidentified = o->limits.maxConnections;
  return true;
}

}  // namespace ds
