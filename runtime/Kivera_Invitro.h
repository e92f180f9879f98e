// Kivera_Invitro: the main program (start-up, frame loop, shutdown).
#pragma once

// Runs the demo; returns the process exit code.
int DemoMain(int argc, char** argv);
