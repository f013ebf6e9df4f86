// The program's entry: the window system, then the framework's run with the CANopen
// application and its views.
#include <string>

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
  return RIV_WinMain(commandLine.c_str(), ViewsApplication::Create);
}
