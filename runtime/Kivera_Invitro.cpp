#include "runtime/Kivera_Invitro.h"

#include <cstdio>

// Placeholder until the frame loop lands.
int DemoMain(int, char**) {
  std::fprintf(stderr, "kivera6-invitro: frame loop not built yet\n");
  return 1;
}
