// dvd: runs a DVD volume's navigation without pictures, applying remote presses, and prints its
// events, registers and prohibited user operations; with the debugger, the trace of the
// navigation commands run, breaks, and the comparison of a run's trace with a saved one.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

#include "cli/CliCommand.h"
#include "cli/DvdPicture.h"
#include "cli/Json.h"
#include "core/IniFile.h"
#include "core/TemporaryFile.h"
#include "dvdplayer/DvdScript.h"
#include "dvdplayer/DvdTraceCompare.h"
#include "dvdplayer/RegisterView.h"

namespace fw::cli {
namespace {

using namespace fw::dvd;

// 3723004 ms becomes "1:02:03.004". The hours are not wrapped or padded, while the other parts
// keep a fixed width.
std::string ClockText(int64_t ms)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d.%03d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                  int(ms % 1000));
    return buf;
}

// The switch has no default, so a value outside the listed ones falls through to the empty string.
const char* EndText(TScriptEnd end)
{
    switch (end) {
    case ScriptStopped: return "stopped";
    case ScriptUntil: return "until";
    case ScriptWaiting: return "waiting for input";
    case ScriptTimeLimit: return "time limit";
    case ScriptBreak: return "at a break";
    }
    return "";
}

// Exit status of a run compared with a saved trace that differs from it.
constexpr int TracesDiffer = 2;

// The order of setup matters: breakpoints, trace sink and event sink are attached before Open,
// because navigation commands already run there. The script then applies the presses, and the
// final state is printed after it ends. JSON is collected in out and printed in one piece, while
// text lines appear as they happen.
int RunDvdCommand(const std::vector<std::string>& args)
{
    // With a picture asked for, the player's playback engine plays: pictures are decoded.
    for (const std::string& arg : args)
        if (arg == "--picture-at")
            return StartDvdPicture(args);
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--registers", "--json", "--trace"}, {"--press", "--until", "--break", "--trace-out", "--compare"},
                   a, error))
        return Fail(error);
    if (a.Positional.size() != 1)
        return Fail("dvd takes one volume (a folder with VIDEO_TS, a VIDEO_TS.IFO or an ISO image)");
    std::vector<TPress> presses;
    if (!ParsePresses(a.Value("--press"), presses, error))
        return Fail(error);
    const std::string until = a.Value("--until");
    // Only the part before the colon is checked, so "title:3" is tested as "title". Without a
    // colon find returns npos and substr takes the whole text.
    if (!until.empty() && !IsEventName(until.substr(0, until.find(':'))))
        return Fail("unknown event \"" + until + "\" for --until (use an event name such as domain, title, "
                    "chapter, button, still-on or stop, optionally with :VALUE)");
    const bool json = a.Has("--json");
    const bool registers = a.Has("--registers");
    const bool printTrace = a.Has("--trace");
    const std::string traceOut = a.Value("--trace-out"), compare = a.Value("--compare");

    TDvdNavigator nav;
    // Each --break is added in the order given, and one that cannot be parsed ends the command
    // before the volume is opened.
    for (const std::string& written : a.Values("--break")) {
        TBreakpoint b;
        if (!ParseBreakpoint(written, b, error))
            return Fail(error);
        nav.Debugger().AddBreakpoint(b);
    }
    // The saved trace: the commands and the presses between them, without clock times, so that
    // two discs whose videos differ in length still compare line by line.
    std::string other;
    // The saved trace is read before the run, so a wrong file name is reported without playing the
    // disc first.
    if (!compare.empty()) {
        // A regular file only: a FIFO or a device named by mistake is refused, not waited on.
        long long size = 0;
        const int fd = OpenRegularForReading(compare, &size);
        if (fd < 0)
            return Fail("cannot read the trace " + compare + " (" + std::strerror(errno) + ")");
        // A negative size would turn into a huge size_t, hence the lower bound of 0.
        other.resize(size_t(std::max(0LL, size)));
        const long long got = ReadFully(fd, other.data(), other.size());
        ::close(fd);
        if (got < 0)
            return Fail("cannot read the trace " + compare + " (" + std::strerror(errno) + ")");
        // Cuts the buffer to what was really read, so a file that ended early leaves no zero bytes
        // at the end to show up as differences.
        other.resize(size_t(got));
    }
    // Commands and accepted presses in the order they happened. The comparison and the saved file
    // both use this list.
    std::vector<std::string> traceLines;
    TRegisterView view;
    TJsonWriter out;
    out.BeginObject();
    // The array stays open for the whole run, and line adds to it. Nothing else may be written to
    // out before the matching EndArray after the script.
    out.BeginArray("events");
    // The clock is read at the moment of the call, so each line carries the time of its own event.
    // The lambda holds references to nav and out, which both outlive the sinks' use of it.
    auto line = [&](const std::string& kind, const std::string& text) {
        if (json) {
            out.BeginObject().Value("clock_ms", nav.ClockMs()).Value("kind", kind).Value("line", text).EndObject();
        } else {
            std::cout << ClockText(nav.ClockMs()) << "  " << text << "\n";
        }
    };
    auto readRegisters = [&]() {
        for (const std::string& l : view.Read(nav.Registers()))
            line("register", l);
    };
    // Lines are stored only when they will be saved or compared; --trace alone prints them and
    // keeps nothing.
    const bool keepTrace = !traceOut.empty() || !compare.empty();
    if (printTrace || keepTrace) {
        // One sink serves printing and keeping. The kept text has no clock time, whereas the
        // printed one gets it from line.
        nav.Debugger().SetTraceSink([&](const TTraceEntry& e) {
            const std::string text = TraceLine(e);
            if (printTrace)
                line("command", text);
            if (keepTrace)
                traceLines.push_back(text);
        });
    }
    // Events during Open (first play) come before the script takes over.
    nav.SetEventSink([&](const TDvdEvent& e) { line("event", EventLine(e)); });
    if (!nav.Open(a.Positional[0]))
        return Fail(nav.Error());
    // Shows the registers as first play left them. The step observer set below repeats this during
    // the script.
    if (registers)
        readRegisters();
    TDvdScript script(nav);
    script.SetUntil(until);
    // Prints events in the same form as the sink used during Open, so the output does not change
    // its look when the script takes over.
    script.SetEventObserver([&](const TDvdEvent& e) { line("event", EventLine(e)); });
    script.SetPressObserver([&](const TPress& p, bool applied) {
        // A refused press is shown to the user but left out of the trace, which records only
        // presses that took effect.
        line("press", "press " + p.Text + (applied ? "" : " (refused)"));
        if (applied && keepTrace)
            traceLines.push_back("press " + p.Text);
    });
    if (registers)
        script.SetStepObserver(readRegisters);
    const TScriptEnd end = script.Run(presses);
    // Presses still waiting when the run ended, for example at a time limit, are joined with
    // commas as one line. That line must come before the events array is closed.
    std::string left;
    for (const TPress& p : script.Unapplied())
        left += (left.empty() ? "" : ",") + p.Text;
    if (!left.empty())
        line("end", "presses not applied: " + left);

    // An empty result means the traces are the same. It is also empty when no comparison was asked
    // for, so the code below tests compare before it looks at diff.
    const std::string diff =
        compare.empty() ? std::string() : DiffText(CompareLines(TraceFileLines(other), traceLines), compare, "this run");
    // The final state is taken once, after the script, and both output forms print from the same
    // copies.
    const TDvdRegisters regs = nav.Registers();
    const TUopMask uops = nav.ProhibitedOps();
    TUserOpsView uopView;
    uopView.Reset(true);
    uopView.Show(uops);
    if (json) {
        out.EndArray();
        out.Value("end", EndText(end));
        if (!compare.empty())
            out.Value("trace_same", diff.empty()).Value("trace_diff", diff);
        if (nav.AtBreak())
            out.Value("break", nav.Debugger().BreakReason() + " at " + nav.Debugger().BreakPlace());
        out.Value("error", nav.Error());
        out.Value("domain", DomainName(nav.Domain()));
        out.Value("title", nav.Title()).Value("chapter", nav.Chapter());
        out.Value("button", nav.Button()).Value("buttons", nav.ButtonCount());
        out.BeginArray("sprm");
        for (int i = 0; i < SprmCount; ++i)
            out.BeginObject()
                .Value("index", i)
                .Value("name", TRegisterView::SprmName(i))
                .Value("value", int(regs.Sprm[i]))
                .Value("text", TRegisterView::SprmText(i, regs.Sprm[i], regs.Sprm[12]))
                .EndObject();
        out.EndArray();
        out.BeginArray("gprm");
        for (int i = 0; i < GprmCount; ++i)
            out.BeginObject()
                .Value("index", i)
                .Value("name", TRegisterView::GprmName(i))
                .Value("value", int(regs.Gprm[i]))
                .Value("text", TRegisterView::GprmText(regs.Gprm[i]))
                .EndObject();
        out.EndArray();
        out.Value("uops", uops);
        out.BeginArray("prohibited");
        // The row number is also printed as the bit number, and rows that are not prohibited are
        // left out. The full mask stands in "uops" for programs that want it.
        for (int k = 0; k < TUserOpsView::RowCount; ++k) {
            if (uopView.Row(k) == UopRowProhibited)
                out.BeginObject().Value("bit", k).Value("name", TUserOpsView::RowName(k)).EndObject();
        }
        out.EndArray();
        out.EndObject();
        std::cout << out.Text() << std::endl;
    } else {
        std::cout << "end: " << EndText(end) << (nav.Error().empty() ? "" : " (" + nav.Error() + ")")
                  << (nav.AtBreak() ? " (" + nav.Debugger().BreakReason() + " at " + nav.Debugger().BreakPlace() + ")" : "")
                  << "\n";
        for (int i = 0; i < SprmCount; ++i)
            std::cout << "SPRM " << i << " " << TRegisterView::SprmName(i) << ": "
                      << TRegisterView::SprmText(i, regs.Sprm[i], regs.Sprm[12]) << "\n";
        for (int i = 0; i < GprmCount; ++i)
            std::cout << "GPRM " << i << " " << TRegisterView::GprmName(i) << ": " << TRegisterView::GprmText(regs.Gprm[i])
                      << "\n";
        char mask[16];
        // The mask is padded to eight hex digits, so it is always 10 characters long and fits the
        // buffer with its terminator.
        std::snprintf(mask, sizeof mask, "0x%08x", uops);
        std::cout << "UOP mask: " << mask << "\n";
        for (int k = 0; k < TUserOpsView::RowCount; ++k) {
            if (uopView.Row(k) == UopRowProhibited)
                std::cout << "  " << TUserOpsView::RowName(k) << ": Prohibited\n";
        }
        std::cout.flush();
    }
    int status = 0;
    if (!compare.empty()) {
        if (!json)
            std::cout << (diff.empty() ? "trace: the same as " + compare + "\n" : "trace: differs from " + compare + "\n" + diff);
        // A difference gets a status of its own, so that a calling script can tell it from a
        // failure, which is 1.
        status = diff.empty() ? 0 : TracesDiffer;
    }
    // The first line names the volume and the presses behind the trace. The trace lines follow,
    // one per line, in the form that was compared above.
    if (!traceOut.empty()) {
        std::string text = "# framewright-cli dvd trace of " + a.Positional[0] + ", presses " +
                           (a.Value("--press").empty() ? std::string("none") : a.Value("--press")) + "\n";
        for (const std::string& l : traceLines)
            text += l + "\n";
        // A trace that cannot be written returns through Fail at once, so the outcome of the
        // comparison no longer decides the exit status.
        if (!WriteFileAtomically(traceOut, text))
            return Fail("cannot write the trace " + traceOut);
    }
    // A navigation error outranks the comparison: status 1 is returned even if the traces differ.
    // The check comes last, so the trace of a failed run is still saved.
    if (!nav.Error().empty()) {
        std::cerr << "framewright-cli: " << nav.Error() << std::endl;
        return 1;
    }
    return status;
}

// The string is static because the returned pointer refers to its buffer and must stay valid after
// the call. It is built once, on the first call, with the breakpoint forms taken from
// BreakpointSyntax.
const char* DvdUsage()
{
    static const std::string usage =
        std::string("dvd VOLUME [--press KEYS] [--until EVENT] [--registers] [--json] [--trace] [--break BREAKPOINT]...\n"
                    "      [--trace-out FILE] [--compare OTHER.trace]   run a DVD volume's navigation with remote\n"
                    "      presses and print its events and registers. --trace prints every navigation command\n"
                    "      run, in dvdauthor's words, with where it came from and the registers it changed\n"
                    "      (old -> new); --break stops at a breakpoint, where the presses step, step-block,\n"
                    "      step-cell, step-pgc, continue and set:REG=VALUE go on; --trace-out saves the run's\n"
                    "      trace, --compare shows how it differs from a saved one (status 0 the same, 2\n"
                    "      different, 1 failure). A breakpoint BREAKPOINT is one of:\n") +
        BreakpointSyntax();
    return usage.c_str();
}

// DvdUsage is called while this object is being constructed, so the usage text is built at
// registration and not when help is first shown.
const TCliRegistrar RegisterDvd({"dvd", DvdUsage(), RunDvdCommand});

} // namespace
} // namespace fw::cli
