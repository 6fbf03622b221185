#pragma once
// The DVD export: from an opened project to a DVD-Video volume through the Linux authoring tools
// (mplex, spumux, dvdauthor, genisoimage), which run as outside programs. This folder includes only
// core, stream and markers; it knows nothing of the session or of Qt.
//
// Running one authoring tool: argument vector, never a shell; standard input and output may be
// files; every line the tool writes on standard error (and on standard output when that is not a
// file) is handed over as it comes.

#include <functional>
#include <string>
#include <vector>

namespace fw {

struct TToolCall {
    std::string Program;                  // full path of the program file
    std::vector<std::string> Args;        // Args[0] is what the program sees as its name
    std::string WorkDir;                  // "" keeps ours
    std::string StdinFile;                // "" reads /dev/null
    std::string StdoutFile;               // "" hands standard output over line by line
    std::vector<std::string> Environment; // "NAME=value" set on top of ours
};

struct TToolExit {
    enum class TKind {
        Exited,       // Code is the exit status
        NotStarted,   // the program could not be started (missing, not executable)
        Signalled,    // ended by signal Code
        Cancelled,    // stopped on our request
    };
    TKind Kind = TKind::NotStarted;
    int Code = 0;
    bool Succeeded() const { return Kind == TKind::Exited && Code == 0; }
};

class TToolRunner {
public:
    virtual ~TToolRunner() = default;
    // Runs the call to its end. stop (may be empty) is asked every tenth of a second; once it
    // answers true the program is asked to stop (SIGTERM) and killed when it has not ended a few
    // seconds later.
    virtual TToolExit Run(const TToolCall& call, const std::function<void(const std::string&)>& onLine,
                          const std::function<bool()>& stop) = 0;
};

// fork and exec.
class TToolProcess : public TToolRunner {
public:
    TToolExit Run(const TToolCall& call, const std::function<void(const std::string&)>& onLine,
                  const std::function<bool()>& stop) override;
};

// The program file of tool name: in folder when one is given, else the first executable of that
// name along PATH. "" when there is none.
std::string FindTool(const std::string& name, const std::string& folder);

} // namespace fw
