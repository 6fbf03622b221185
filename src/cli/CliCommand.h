#pragma once
// framewright-cli dispatches its first argument to one of the registered commands. Each command
// lives in a file of its own and registers itself with a static TCliRegistrar.

#include <string>
#include <vector>

namespace fw::cli {

using TCommandFunc = int (*)(const std::vector<std::string>& args);

struct TCliCommand {
    const char* Name;
    const char* Usage;     // one line, shown by "help"
    TCommandFunc Run;      // exit status: 0 success, 1 failure, other values as the command says
};

std::vector<TCliCommand>& Commands();

struct TCliRegistrar {
    explicit TCliRegistrar(const TCliCommand& command) { Commands().push_back(command); }
};

// Prints "framewright-cli: <message>" on stderr and returns 1, the failure status.
int Fail(const std::string& message);

// Splits arguments into flags and positional ones. Flags that take a value are listed in
// valueFlags; an unknown flag is an error (returns false with a message in error).
struct TParsedArgs {
    std::vector<std::string> Positional;
    std::vector<std::pair<std::string, std::string>> Flags;
    bool Has(const std::string& flag) const;
    std::string Value(const std::string& flag, const std::string& fallback = "") const;
    std::vector<std::string> Values(const std::string& flag) const;
};
bool ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& boolFlags,
               const std::vector<std::string>& valueFlags, TParsedArgs& out, std::string& error);

} // namespace fw::cli
