#include "runtime/Kivera_Invitro.h"

int main(int argc, char** argv) { return DemoMain(argc, argv); }
