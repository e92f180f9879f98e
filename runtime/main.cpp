#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/Process.h"
#include "runtime/Kivera_Invitro.h"

int main(int argc, char** argv) {
  AttachParentConsole();
  // Every failure that is foreseen has its own message; this keeps an unforeseen one from
  // ending the process by abort, without a word.
  try {
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return DemoMain(int(arguments.size()), pointers.data());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kivera6-invitro: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "kivera6-invitro: unexpected failure\n");
  }
  return 1;
}
