// The program's entry: the window system, then the framework's run with the CANopen
// application and its views.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/PluginExecutor.h"
#include "app/RIV_Entry.h"
#include "platform/PLT_Loop.h"
#include "views/ViewsApplication.h"

namespace {

// The arguments after the program's name as one command line; an argument with a blank is
// quoted.
std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (!line.empty()) line += ' ';
    line += argument.find(' ') == std::string::npos ? argument : '"' + argument + '"';
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (!PLT_Initialize(argc, argv)) return 1;
  std::string commandLine = CommandLine(argc, argv);
  int code = RIV_WinMain(commandLine.c_str(), ViewsApplication::Create);
  // A plug-in's executor left inside a call that never returned may hold what the
  // libraries' destructors would wait for: the program, its settings written, ends without
  // them.
  if (PluginExecutor::CallsLeftBehind() > 0) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
