// framewright-cli: the engines of Framewright from the command line.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

#include "cli/CliCommand.h"
#include "core/TemporaryFile.h"
#include "stream/FileError.h"

namespace fw::cli {

std::vector<TCliCommand>& Commands()
{
    static std::vector<TCliCommand> commands;
    return commands;
}

int Fail(const std::string& message)
{
    std::cerr << "framewright-cli: " << message << std::endl;
    return 1;
}

bool TParsedArgs::Has(const std::string& flag) const
{
    return std::any_of(Flags.begin(), Flags.end(), [&](const auto& f) { return f.first == flag; });
}

std::string TParsedArgs::Value(const std::string& flag, const std::string& fallback) const
{
    for (auto it = Flags.rbegin(); it != Flags.rend(); ++it) {
        if (it->first == flag)
            return it->second;
    }
    return fallback;
}

std::vector<std::string> TParsedArgs::Values(const std::string& flag) const
{
    std::vector<std::string> out;
    for (const auto& f : Flags) {
        if (f.first == flag)
            out.push_back(f.second);
    }
    return out;
}

bool ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& boolFlags,
               const std::vector<std::string>& valueFlags, TParsedArgs& out, std::string& error)
{
    auto listed = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    bool onlyPositional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyPositional || a.size() < 2 || a[0] != '-') {
            out.Positional.push_back(a);
        } else if (a == "--") {
            onlyPositional = true;
        } else if (listed(boolFlags, a)) {
            out.Flags.emplace_back(a, "");
        } else if (listed(valueFlags, a)) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out.Flags.emplace_back(a, args[++i]);
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

} // namespace fw::cli

namespace {

void PrintUsage(std::FILE* to)
{
    auto commands = fw::cli::Commands();
    std::sort(commands.begin(), commands.end(),
              [](const auto& a, const auto& b) { return std::string(a.Name) < std::string(b.Name); });
    std::fprintf(to, "usage: framewright-cli COMMAND [OPTIONS] ARGS...\n\ncommands:\n");
    for (const auto& c : commands)
        std::fprintf(to, "  %s\n", c.Usage);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return 1;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        PrintUsage(stdout);
        return 0;
    }
    // Ctrl+C or a kill leaves no temporary file of an unfinished output behind.
    fw::RemoveTemporariesOnSignals();
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : fw::cli::Commands()) {
        if (name == c.Name) {
            try {
                return c.Run(args);
            } catch (const fw::TFileError& e) {
                return fw::cli::Fail(e.what());
            } catch (const std::exception& e) {
                return fw::cli::Fail(std::string("error: ") + e.what());
            }
        }
    }
    fw::cli::Fail("unknown command " + name);
    PrintUsage(stderr);
    return 1;
}
