// libFuzzer target (scripts/fuzz.sh): encoder job files. A job that is read must write back (entry
// by entry, through the job writer) as bytes that read as the same job; and settings the encoder
// takes from a job must pass its own check of settings.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "encoder/EncoderSettings.h"
#include "pictures/EncoderJob.h"

using fwfuzz::Check;

namespace {

// Replays a parsed item through the job writer in entry order, calling itself for nested lists. It
// does not close the item it is given: a list's sub-items are closed by the loop below, and the
// outermost level is left to the caller's Finish.
void Write(fw::TParamStream& out, const fw::TJobItem& item)
{
    for (const fw::TJobEntry& e : item) {
        switch (e.Type) {
        case fw::JobByte: out.Byte(e.Key, static_cast<int>(e.Integer)); break;
        case fw::JobWord: out.Word(e.Key, static_cast<int>(e.Integer)); break;
        case fw::JobDword: out.Dword(e.Key, e.Integer); break;
        case fw::JobExtended: out.Extended(e.Key, e.Real); break;
        case fw::JobString: out.String(e.Key, e.Text); break;
        case fw::JobName: out.Name(e.Key, e.Text); break;
        // The value of a boolean is its type tag, so two tags share one writer call and Integer is
        // not consulted.
        case fw::JobFalse:
        case fw::JobTrue: out.Bool(e.Key, e.Type == fw::JobTrue); break;
        // Text doubles as the byte store for binary data; copying it by iterators keeps zero bytes
        // and the full length.
        case fw::JobData: out.Data(e.Key, std::vector<uint8_t>(e.Text.begin(), e.Text.end())); break;
        case fw::JobList:
            // The item count goes out ahead of the items, so the loop must write exactly that
            // many, each ended by EndItem.
            out.BeginList(e.Key, static_cast<int>(e.Items.size()));
            for (const fw::TJobItem& sub : e.Items) {
                Write(out, sub);
                out.EndItem();
            }
            break;
        default: Check(false, "a job read holds only known value types");
        }
    }
}

// Plain == would call NaN different from itself and 0.0 equal to -0.0. Here two NaNs match
// whatever their payload, and any other pair must agree bit for bit, so a lost sign of zero is
// caught.
bool SameReal(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Comparison is by position: the same entries in another order count as different. Sizes are
// compared before indexing, both here and for Items, so b[k] and y.Items[i] stay in range.
bool Same(const fw::TJobItem& a, const fw::TJobItem& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        const fw::TJobEntry& x = a[k];
        const fw::TJobEntry& y = b[k];
        if (x.Key != y.Key || x.Type != y.Type || x.Integer != y.Integer || !SameReal(x.Real, y.Real) ||
            x.Text != y.Text || x.Items.size() != y.Items.size())
            return false;
        for (size_t i = 0; i < x.Items.size(); ++i)
            if (!Same(x.Items[i], y.Items[i]))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    // In seed mode the process exits here, before libFuzzer runs an input. The two jobs differ in
    // paths, numbers and both flags, to give the fuzzer varied starting points.
    if (fwfuzz::SeedFolder()) {
        const auto pal = fw::BuildEncoderJob("/tmp/j/JACKET_P/PAL.BMP", "/tmp/j/JACKET_P/PAL.mpg", 8000, 1, 2, 720,
                                             576, true, true);
        fwfuzz::WriteSeedBytes("pal.tpr", std::string(pal.begin(), pal.end()));
        const auto ntsc = fw::BuildEncoderJob("/home/user/clip.m1v", "/home/user/clip.m2v", 6000, 12, 3, 720, 480,
                                              false, false);
        fwfuzz::WriteSeedBytes("ntsc.tpr", std::string(ntsc.begin(), ntsc.end()));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    fw::TJobDocument job;
    std::string error;
    if (fw::ParseEncoderJob(bytes, job, error) != fw::JobRead) {
        // Refusal is a normal outcome for fuzzed bytes, but it must leave a message and no
        // half-read entries.
        Check(!error.empty() && job.Entries.empty(), "a refused job says why and keeps nothing");
        return 0;
    }
    fw::TParamStream out;
    Write(out, job.Entries);
    out.Finish();
    fw::TJobDocument again;
    Check(fw::ParseEncoderJob(out.Bytes(), again, error) == fw::JobRead, "a job written back reads again");
    // The trees are compared, not the bytes, so the input may encode a job differently from the
    // writer.
    Check(Same(job.Entries, again.Entries), "a job written back reads as the same job");

    fw::TEncoderSettings settings;
    // A readable job may still be refused as settings; only accepted ones must pass the check.
    // GopSize is then called just to exercise it, its result dropped.
    if (fw::SettingsFromJob(job, settings, error)) {
        std::string why;
        Check(fw::CheckEncoderSettings(settings, why), "settings taken from a job pass the settings check");
        (void)settings.GopSize();
    } else {
        Check(!error.empty(), "a job the encoder refuses says why");
    }
    return 0;
}
