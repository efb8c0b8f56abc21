// The data server's command line:
//   tolmix-dataserver [OPTION...] DIRECTORY [PORT [ADDRESS]]
// with the options --workers N, --max-connections N, --max-unidentified N,
// --idle SECONDS, --block SECONDS, --max-upload BYTES (each also as
// --name=value). See tools/dataserver/README.md.
#pragma once

#include <string>

#include "tools/dataserver/dsserver.h"

namespace ds {

struct Options {
  std::string dir;
  int port = 7070;
  std::string address = "127.0.0.1";
  int workers = 1;   // processes serving the port
  Limits limits;
  bool help = false; // --help: the usage is asked for, nothing else is read
};

// False with a message in *error when the line is not understood.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The usage text.
std::string Usage();

}  // namespace ds
