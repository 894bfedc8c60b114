// tarnwick-agent: the local print agent's process entry.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "http/http.h"
#include "shell/entry.h"
#include "shell/signals.h"

int main(int argc, char** argv) {
  // First of all: every thread started later inherits the blocked mask.
  tarnwick::shell::BlockStopSignals();
  tarnwick::http::GlobalInit();
  const std::vector<std::string> args(argv, argv + argc);
  const int status = tarnwick::shell::Main(args);
  // The poll loop is not waited for; ending here without static destructors keeps it from
  // running against torn-down globals in its last moments.
  std::fflush(nullptr);
  std::_Exit(status);
}
