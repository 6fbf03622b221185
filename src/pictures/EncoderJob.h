#pragma once
// Encoder job files: the binary property stream the encoder program reads. A job holds the
// MPEG settings, one source item and the output's name.
//
// Layout: a constant 17-byte start, the short string "TMPEGEncodeJobFile" and a zero byte, then
// entries (short string key, one type byte, a value), then two zero bytes. A short string is one
// length byte and that many bytes. Numbers are little-endian; "extended" is the 10-byte x87
// extended-precision float. A list is a count byte and that many items, each a run of entries
// closed by two zero bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

enum TJobValueType : uint8_t {
    JobByte = 2,        // signed 8-bit
    JobWord = 3,        // signed 16-bit
    JobDword = 4,       // signed 32-bit
    JobExtended = 5,    // 10-byte extended-precision float
    JobString = 6,      // short string
    JobName = 7,        // short string holding a symbolic value
    JobFalse = 8,
    JobTrue = 9,
    JobData = 10,       // 32-bit length and that many bytes
    JobList = 14,       // count byte and that many items
};

struct TJobEntry;
using TJobItem = std::vector<TJobEntry>;

struct TJobEntry {
    std::string Key;
    TJobValueType Type = JobFalse;
    int64_t Integer = 0;            // byte, word, dword; 0 or 1 for the truth values
    double Real = 0;                // extended
    std::string Text;               // string, name, and the bytes of data
    std::vector<TJobItem> Items;    // list
};

// A job file as read: its top-level entries in file order.
struct TJobDocument {
    TJobItem Entries;
};

// The first entry of item with the key (case-sensitive), or null.
const TJobEntry* FindJobEntry(const TJobItem& item, const std::string& key);

// Builds the bytes of a job file in order.
class TParamStream {
public:
    TParamStream();   // the constant start, the class name and its closing zero byte

    void Byte(const std::string& key, int v);
    void Word(const std::string& key, int v);
    void Dword(const std::string& key, int64_t v);
    void Extended(const std::string& key, double v);
    void String(const std::string& key, const std::string& v);
    void Name(const std::string& key, const std::string& v);
    void Bool(const std::string& key, bool v);
    void Data(const std::string& key, const std::vector<uint8_t>& v);
    // Entry followed by the bool entry key + "_ReadOnly".
    void ReadOnly(const std::string& key, bool v);
    // A list of count items; each item's entries follow, closed by EndItem().
    void BeginList(const std::string& key, int count);
    void EndItem();
    // The two closing zero bytes; the stream is complete afterwards.
    void Finish();

    const std::vector<uint8_t>& Bytes() const { return Out; }

private:
    void Key(const std::string& key, TJobValueType type);
    void ShortString(const std::string& s);
    void Integer(int64_t v, int bytes);
    std::vector<uint8_t> Out;
};

// The 10-byte little-endian x87 extended form of a double, and back (NaN and infinities kept).
void EncodeExtended(double v, uint8_t out[10]);
double DecodeExtended(const uint8_t in[10]);

// The quantiser matrices the jobs carry, in row order.
extern const uint8_t JobIntraMatrix[64];
extern const uint8_t JobNonIntraMatrix[64];

// The bytes of a complete job (see WriteEncoderJob for the arguments).
std::vector<uint8_t> BuildEncoderJob(const std::string& sourcePath, const std::string& outputPath, int bitRateKbit,
                                     int sourceAspect, int targetAspect, int width, int height, bool programStream,
                                     bool pal);

// Deletes an existing job file and output file, then writes the job. bitRateKbit: constant bit
// rate in kbit/s; sourceAspect: the source picture's aspect code; targetAspect: the MPEG aspect code
// of the output; width x height: output size; programStream: a program stream with video only
// (else a video elementary stream); pal: 25 fps material. Returns the size written, 0 or less on
// failure (nothing is left behind then).
int64_t WriteEncoderJob(const std::string& jobPath, const std::string& sourcePath, const std::string& outputPath,
                        int bitRateKbit, int sourceAspect, int targetAspect, int width, int height,
                        bool programStream, bool pal);

enum TJobReadResult : int {
    JobRead = 0,
    JobUnreadable = -1,   // cannot be opened or read
    JobDamaged = -2,      // not a job file, or cut short or corrupt inside
};

// Parses a job from bytes or a file. Entries of any key are kept; unknown types, lengths past the
// end, or a missing end refuse the whole file with a message in error.
int ParseEncoderJob(const std::vector<uint8_t>& bytes, TJobDocument& doc, std::string& error);
int ReadEncoderJob(const std::string& path, TJobDocument& doc, std::string& error);

// A private folder for one job (mode 0700, a fresh name under $TMPDIR or /tmp) and the job's path
// in it, "<folder>/Params.tpr". Empty on failure.
std::string MakeJobFolder();
std::string JobPathIn(const std::string& folder);
// Removes the job file and its folder (the folder only when it is empty).
void RemoveJob(const std::string& jobPath);

} // namespace fw
