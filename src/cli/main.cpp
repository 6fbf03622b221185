// framewright-cli: the engines of Framewright from the command line.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/CliCommand.h"
#include "core/ReadableText.h"
#include "core/TemporaryFile.h"
#include "stream/FileError.h"

namespace fw::cli {

// A static inside the function is built on the first call, so the list is ready even when objects
// in other source files use it before main starts.
std::vector<TCliCommand>& Commands()
{
    static std::vector<TCliCommand> commands;
    return commands;
}

// The return value is the exit code, which lets a command end with "return Fail(...)".
int Fail(const std::string& message)
{
    // One readable line, whatever the message holds (line breaks, bytes of a damaged file).
    std::cerr << "framewright-cli: " << ReadableLine(message) << std::endl;
    return 1;
}

bool TParsedArgs::Has(const std::string& flag) const
{
    return std::any_of(Flags.begin(), Flags.end(), [&](const auto& f) { return f.first == flag; });
}

// Searches from the back, so the last of repeated options wins: "-o a -o b" gives b. The fallback
// is used only when the flag is absent, not when its value is empty.
std::string TParsedArgs::Value(const std::string& flag, const std::string& fallback) const
{
    for (auto it = Flags.rbegin(); it != Flags.rend(); ++it) {
        if (it->first == flag)
            return it->second;
    }
    return fallback;
}

// Keeps every occurrence, in the order given.
std::vector<std::string> TParsedArgs::Values(const std::string& flag) const
{
    std::vector<std::string> out;
    for (const auto& f : Flags) {
        if (f.first == flag)
            out.push_back(f.second);
    }
    return out;
}

// Works in two passes: CLI11 checks the arguments and collects the values, then a walk over the
// same arguments restores the order of the flags. out is filled only on success, and error is set
// only on failure.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& boolFlags,
               const std::vector<std::string>& valueFlags, TParsedArgs& out, std::string& error)
{
    // CLI11 reads the arguments; the flags are kept in the order given, as the commands expect.
    CLI::App parser;
    // Removes CLI11's built-in help flag; main answers --help before a command runs.
    parser.set_help_flag();
    // Keeps a path that begins with a slash from being read as an option.
    parser.allow_windows_style_options(false);
    std::vector<std::string> positional;
    parser.add_option("args", positional);
    // Both vectors get their full size here because the parser keeps references to their elements;
    // growing them later would leave those references dangling.
    std::vector<std::pair<std::string, std::vector<std::string>>> values(valueFlags.size());
    std::vector<std::pair<std::string, int64_t>> counts(boolFlags.size());
    std::vector<CLI::Option*> options;
    for (size_t i = 0; i < boolFlags.size(); ++i) {
        counts[i].first = boolFlags[i];
        options.push_back(parser.add_flag(boolFlags[i], counts[i].second));
    }
    for (size_t i = 0; i < valueFlags.size(); ++i) {
        values[i].first = valueFlags[i];
        CLI::Option* o = parser.add_option(valueFlags[i], values[i].second);
        // Each occurrence takes one value and leaves the next argument positional, so "--import
        // a.srt b.srt" gives --import only a.srt.
        o->allow_extra_args(false);
        // Lets an option be repeated, with all its values collected in order.
        o->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        options.push_back(o);
    }
    try {
        // CLI11 takes a vector of arguments in reverse order, with the first one at the back.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        parser.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // A value option standing last has nothing after it, which gives a clearer message than
        // the parser's own.
        const bool valueMissing =
            !args.empty() && std::find(valueFlags.begin(), valueFlags.end(), args.back()) != valueFlags.end();
        if (valueMissing) {
            error = "option " + args.back() + " needs a value";
        } else if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
            // Names the first unknown option. A lone "-" does not count as one, and nothing after
            // "--" is looked at.
            for (const std::string& a : args) {
                if (a == "--")
                    break;
                const bool known = std::find(boolFlags.begin(), boolFlags.end(), a) != boolFlags.end() ||
                                   std::find(valueFlags.begin(), valueFlags.end(), a) != valueFlags.end();
                if (a.size() > 1 && a[0] == '-' && !known && error.empty())
                    error = "unknown option " + a;
            }
            if (error.empty())
                error = e.what();
        } else {
            error = e.what();
        }
        return false;
    }
    // Positional arguments and flags in the order they stood.
    out.Positional = positional;
    bool onlyPositional = false;
    // Counts, for each value option, how many of its collected values have been handed out.
    std::vector<size_t> used(values.size(), 0);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyPositional || a.size() < 2 || a[0] != '-')
            continue;
        if (a == "--") {
            onlyPositional = true;
            continue;
        }
        bool isValue = false;
        for (size_t k = 0; k < values.size(); ++k) {
            // The second -o of "-o a -o b" finds used at 1 and so gets b. Stepping i past the
            // value keeps one that begins with a dash from being taken for a flag.
            if (values[k].first == a && used[k] < values[k].second.size()) {
                out.Flags.emplace_back(a, values[k].second[used[k]++]);
                ++i;
                isValue = true;
                break;
            }
        }
        if (!isValue)
            out.Flags.emplace_back(a, "");
    }
    return true;
}

} // namespace fw::cli

namespace {

void PrintUsage(std::FILE* to)
{
    // auto makes a copy, so sorting for display leaves the registered list untouched.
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
    // Missing arguments are an error, so the usage goes to stderr with 1; asked for by name, it
    // goes to stdout with 0.
    if (argc < 2) {
        PrintUsage(stderr);
        return 1;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        PrintUsage(stdout);
        return 0;
    }
    if (name == "--version" || name == "-V") {
        std::printf("framewright-cli %s\n", FW_VERSION);
        return 0;
    }
    // Ctrl+C or a kill leaves no temporary file of an unfinished output behind.
    fw::RemoveTemporariesOnSignals();
    // Skips the program name and the command name.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : fw::cli::Commands()) {
        if (name == c.Name) {
            // "COMMAND --help" (before any "--") shows the command's usage, "COMMAND --version"
            // the program's version.
            for (const std::string& a : args) {
                // What follows "--" is positional, so a file named --help can still be passed on.
                if (a == "--")
                    break;
                if (a == "--help" || a == "-h") {
                    std::printf("usage: framewright-cli %s\n", c.Usage);
                    return 0;
                }
                if (a == "--version") {
                    std::printf("framewright-cli %s\n", FW_VERSION);
                    return 0;
                }
            }
            // Exceptions end as one line on stderr and exit code 1, like any other failure. A file
            // error's text is shown as it is; other exceptions get "error: " in front.
            try {
                return c.Run(args);
            } catch (const fw::TFileError& e) {
                return fw::cli::Fail(e.what());
            } catch (const std::exception& e) {
                return fw::cli::Fail(std::string("error: ") + e.what());
            }
        }
    }
    // Reached only when no registered name matched. The result of Fail is not used here, because
    // the usage still has to be printed.
    fw::cli::Fail("unknown command " + name);
    PrintUsage(stderr);
    return 1;
}
