// kivera-tool: small commands over the demo's own units (readers, writers, sync).
// Each subcommand lives in its own file and registers itself with a static
// TToolCommand, so adding one never touches the others.
#pragma once

#include <string>

using TToolMain = int (*)(int argc, char** argv);  // argv[0] is the subcommand name

struct TToolCommand {
  TToolCommand(const char* name, const char* usage, TToolMain run);
};

// JSON helpers shared by the subcommands.
std::string JsonEscape(const std::string& text);
