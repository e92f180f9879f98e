#include <cstdio>
#include <exception>

#include "runtime/Kivera_Invitro.h"

int main(int argc, char** argv) {
  // Every failure that is foreseen has its own message; this keeps an unforeseen one from
  // ending the process by abort, without a word.
  try {
    return DemoMain(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kivera6-invitro: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "kivera6-invitro: unexpected failure\n");
  }
  return 1;
}
