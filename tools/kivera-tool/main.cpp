/*
 * Runs one kivera-tool subcommand chosen by the first argument. Each command file defines a
 * namespace-scope TToolCommand, and its constructor adds the name, usage text and entry function
 * to a shared list. main converts the arguments to UTF-8 strings, rebuilds a null-terminated argv
 * over them and calls the entry whose name matches argv[1]. JsonEscape is shared by commands that
 * print JSON.
 */
#include "tools/kivera-tool/KiveraTool.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace {
struct TCommandEntry {
  const char* name;
  const char* usage;
  TToolMain run;
};

// A function-local static is built on first use, so it already exists when TToolCommand objects in
// other files register during static initialization, whatever order those files initialize in.
std::vector<TCommandEntry>& Commands() {
  static std::vector<TCommandEntry> commands;
  return commands;
}

int PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: kivera-tool COMMAND [ARGS]\n\ncommands:\n");
  for (const TCommandEntry& command : Commands())
    std::fprintf(out, "  %-10s %s\n", command.name, command.usage);
  // Exit 0 when usage was asked for on stdout, 2 when it is printed as an error.
  return out == stdout ? 0 : 2;
}
}  // namespace

TToolCommand::TToolCommand(const char* name, const char* usage, TToolMain run) {
  Commands().push_back({name, usage, run});
}

std::string JsonEscape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x80) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

int main(int rawCount, char** rawArguments) {
  // UTF-8 arguments on every system, so file names outside ASCII reach the commands whole.
  std::vector<std::string> arguments = ProgramArguments(rawCount, rawArguments);
  std::vector<char*> pointers;
  // These point into the strings held by arguments, which must stay unchanged while argv is in
  // use.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const int argc = int(arguments.size());
  char** argv = pointers.data();
  if (argc < 2) return PrintUsage(stderr);
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) return PrintUsage(stdout);
  for (const TCommandEntry& command : Commands())
    if (!std::strcmp(argv[1], command.name)) return command.run(argc - 1, argv + 1);
  std::fprintf(stderr, "kivera-tool: unknown command '%s'\n", argv[1]);
  return PrintUsage(stderr);
}
