// scenerun: runs a compiled scene script in an engine without a display,
// tick by tick on a simulated clock, with scripted answers to its boxes,
// and writes the trace and the events.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace scenerun {

struct Options {
  std::string dataDir;                 // host path of the product's data directory
  std::string script;                  // the script name, as a question names it
  int ticks = 1000;                    // at most this many ticks
  std::vector<int> answers;            // modal results of the boxes, in order (then OK)
  std::map<int, std::string> config;   // configuration values by system variable
  uint32_t flags = 0;                  // option bits besides the trace
  bool tickLines = false;              // also the per-tick trace lines
  int afterEnd = 0;                    // ticks to run on after the end
  bool help = false;                   // -h or --help: the usage, nothing run
  std::string png;                     // where to write the scene image, empty: nowhere
  int width = 1008, height = 749;      // size of the scene image
  std::string pictures;                // the directory content pictures are found from
  std::string background;              // picture of the Background object, by name
  std::string loadContext;             // context file restored before the script, empty: none
  std::string saveContext;             // context file written after the run, empty: none
};

// Parses the command line; false with an error text. -h or --help sets
// help and ends the parse.
bool ParseArgs(const std::vector<std::string>& args, Options& o, std::string& error);

// Runs the scene; returns 0, or 1 when the script could not be started,
// the context could not be loaded or saved, or the picture could not be
// written. The scene image as the run left it
// goes to image when one is given.
int Run(const Options& o, std::ostream& out, plat::Raster* image = nullptr);

// The whole command line, the arguments after the program name: the usage
// and the run on out, errors on err. 0 done, 1 not started, 2 a bad
// command line.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kUsage;

}  // namespace scenerun
