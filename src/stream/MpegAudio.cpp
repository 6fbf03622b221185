#include "stream/MpegAudio.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <filesystem>

#include "stream/TimeCode.h"

namespace fw {

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer I, II, III][bitrate_index].
constexpr uint16_t MpegBitRates[2][3][16] = {
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    },
};

// Hz by [version id][sampling_frequency]; version id 1 is reserved.
constexpr uint16_t MpegSampleRates[4][3] = {
    {11025, 12000, 8000},
    {0, 0, 0},
    {22050, 24000, 16000},
    {44100, 48000, 32000},
};

// Nominal kbit/s of the AC-3 frame size codes, two codes per rate.
constexpr uint16_t Ac3BitRates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                                      192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint16_t Ac3SampleRates[3] = {48000, 44100, 32000};

// 16-bit words per AC-3 sync frame. At 44.1 kHz the rate does not divide evenly; the odd code of
// each pair carries the extra word.
int Ac3FrameWords(uint8_t fscod, uint8_t frmsizecod)
{
    const int rate = Ac3BitRates[frmsizecod / 2];
    switch (fscod) {
    case 0:
        return rate * 2;
    case 1:
        return rate * 1536000 / (44100 * 16) + (frmsizecod & 1);
    default:
        return rate * 3;
    }
}

constexpr char IndexMagic[3] = {'f', 'r', 'x'};
constexpr uint8_t AudioIndexVersion = 3;

bool IsMpegSync(uint16_t w) { return (w & 0xFFE0) == 0xFFE0; }
constexpr uint16_t Ac3Sync = 0x0B77;

} // namespace

bool IsOtherVariant(const TAudioHeader& a, const TAudioHeader& b)
{
    return a.Version != b.Version || a.Layer != b.Layer || a.BitRateIndex != b.BitRateIndex ||
           a.SampleRateIndex != b.SampleRateIndex || a.Mode != b.Mode || a.ModeExtension != b.ModeExtension;
}

std::string AudioIndexFileName(const std::string& audioName)
{
    return audioName + ".frx";
}

int32_t AudioDurationOf(const TAudioFrameList& frames, double frameTime)
{
    if (frames.empty())
        return 0;
    return static_cast<int32_t>(Trunc(static_cast<double>(frames.size() - 1) * frameTime));
}

// ---------------------------------------------------------------------------------------------
// Files

int TMpegAudio::Open(const std::string& fileName)
{
    if (AudioFile.Mode() == TFileMode::Read && fileName == Name)
        return 0;
    Close();
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec))
        return -2;
    if (!AudioFile.Open(fileName, TFileMode::Read))
        return -1;
    Name = fileName;
    return 0;
}

void TMpegAudio::Close()
{
    AudioFile.Close();
    CloseIndexFile();
    Type = AudioUnknown;
    FirstFrame = 0;
    Name.clear();
}

int TMpegAudio::OpenIndexFile()
{
    if (Name.empty())
        return -2;
    const std::string indexName = IndexFileName();
    std::error_code ec;
    if (ReuseIndex && std::filesystem::is_regular_file(indexName, ec) && IndexFile.Open(indexName, TFileMode::Read))
        return 0;
    IndexWriteError = 0;
    // Never in place of the audio itself (a link of the index name to it).
    if (std::filesystem::equivalent(indexName, Name, ec)) {
        IndexWriteError = EEXIST;
        return -1;
    }
    if (IndexFile.Open(indexName, TFileMode::Create)) {
        // The index is written in blocks.
        return 1;
    }
    IndexWriteError = errno ? errno : EIO;
    return -1;
}

void TMpegAudio::CloseIndexFile()
{
    if (!IndexFile.IsOpen())
        return;
    // A new index is kept only when something was written and every write went through.
    if (IndexFile.Mode() == TFileMode::Create && IndexFile.IoFailed() && IndexWriteError == 0)
        IndexWriteError = IndexFile.IoErrorCode();
    if (IndexFile.Mode() == TFileMode::Create && IndexFile.FileSize() > 0) {
        if (!IndexFile.Commit() && IndexWriteError == 0)
            IndexWriteError = errno ? errno : EIO;
    } else if (IndexFile.Mode() == TFileMode::Create)
        IndexFile.Discard();
    else
        IndexFile.Close();
}

bool TMpegAudio::Progress(int64_t position)
{
    return Observer.OnProgress && Observer.OnProgress(position);
}

// ---------------------------------------------------------------------------------------------
// Frames

int TMpegAudio::SkipToFrameEnd(const TAudioHeader& header)
{
    const int64_t end = header.Offset + header.FrameSize;
    if (AudioFile.Seek(end))
        return 0;
    // The next frame would start at or beyond the end: either this frame fills the file
    // exactly or it is cut off.
    if (AudioFile.Seek(end - 1))
        return 1;
    return 2;
}

bool TMpegAudio::ScanForSync(bool (*isSync)(uint16_t), uint16_t& reg, int64_t& skipped)
{
    // Byte by byte: the two sync bytes end up in reg, and skipped counts the bytes before them.
    int64_t read = 0;
    bool found = false;
    uint8_t b;
    while (AudioFile.ReadByte(b)) {
        reg = static_cast<uint16_t>((reg << 8) | b);
        ++read;
        if (isSync(reg)) {
            found = true;
            break;
        }
    }
    skipped = read - 2;
    return found;
}

int TMpegAudio::ReadMpegAudioFrame(TAudioHeader& h, bool keepPosition, int64_t& skipped)
{
    const int64_t start = AudioFile.Position();
    const int result = [&]() -> int {
        uint16_t reg = 0;
        const bool found = ScanForSync([](uint16_t w) { return IsMpegSync(w); }, reg, skipped);
        h.StreamType = AudioMpeg;
        if (!found) {
            h.Offset = start;
            h.FrameSize = 0;
            return -2;
        }
        h.Offset = AudioFile.Position() - 2;
        const uint8_t b1 = static_cast<uint8_t>(reg);
        h.Version = (b1 >> 3) & 3;
        h.Layer = (b1 >> 1) & 3;
        h.NoCrc = (b1 & 1) != 0;
        uint8_t b2, b3;
        if (!AudioFile.ReadByte(b2) || !AudioFile.ReadByte(b3)) {
            h.FrameSize = 0;
            return 2;
        }
        h.BitRateIndex = b2 >> 4;
        h.SampleRateIndex = (b2 >> 2) & 3;
        h.Padding = (b2 & 2) != 0;
        h.PrivateBit = (b2 & 1) != 0;
        h.Mode = b3 >> 6;
        h.ModeExtension = (b3 >> 4) & 3;
        h.Emphasis = b3 & 3;
        if (h.Version == 1 || h.Layer == 0 || h.BitRateIndex == 0 || h.BitRateIndex == 15 ||
            h.SampleRateIndex == 3) {
            h.FrameSize = 0;
            return -1;
        }
        const bool mpeg1 = h.Version == 3;
        h.SampleRate = MpegSampleRates[h.Version][h.SampleRateIndex];
        h.BitRate = MpegBitRates[mpeg1 ? 0 : 1][3 - h.Layer][h.BitRateIndex];
        const double bitsPerSecond = h.BitRate * 1000.0;
        const int padding = h.Padding ? 1 : 0;
        int samples;
        double size;
        if (h.Layer == 3) {
            size = Trunc(12.0 * bitsPerSecond / h.SampleRate + padding) * 4;
            samples = 384;
        } else if (h.Layer == 2 || mpeg1) {
            size = Trunc(144.0 * bitsPerSecond / h.SampleRate + padding);
            samples = 1152;
        } else {
            size = Trunc(72.0 * bitsPerSecond / h.SampleRate + padding);
            samples = 576;
        }
        h.FrameTime = samples * 1000.0 / h.SampleRate;
        if (size < 5) {
            h.FrameSize = 0;
            return -1;
        }
        h.FrameSize = static_cast<uint16_t>(size);
        return SkipToFrameEnd(h);
    }();
    if (!keepPosition)
        AudioFile.Seek(start);
    return result;
}

int TMpegAudio::ReadAc3Frame(TAudioHeader& h, bool keepPosition, int64_t& skipped)
{
    const int64_t start = AudioFile.Position();
    const int result = [&]() -> int {
        uint16_t reg = 0;
        const bool found = ScanForSync([](uint16_t w) { return w == Ac3Sync; }, reg, skipped);
        h.StreamType = AudioAc3;
        h.Version = 0;
        h.Layer = 0;
        if (!found) {
            h.Offset = start;
            h.FrameSize = 0;
            return -2;
        }
        h.Offset = AudioFile.Position() - 2;
        uint8_t crc[2], info[2], bsi;
        if (!AudioFile.ReadBytes(crc, 2) || !AudioFile.ReadBytes(info, 2) || !AudioFile.ReadByte(bsi)) {
            h.FrameSize = 0;
            return 2;
        }
        h.SampleRateIndex = info[0] >> 6;
        h.BitRateIndex = info[0] & 0x3F;
        h.Mode = info[1] & 7;
        h.ModeExtension = bsi >> 5;
        if (h.SampleRateIndex > 2 || h.BitRateIndex > 37) {
            h.FrameSize = 0;
            return -1;
        }
        h.SampleRate = Ac3SampleRates[h.SampleRateIndex];
        h.BitRate = Ac3BitRates[h.BitRateIndex / 2];
        const int size = 2 * Ac3FrameWords(h.SampleRateIndex, h.BitRateIndex);
        h.FrameTime = 1536 * 1000.0 / h.SampleRate;
        if (size < 8) {
            h.FrameSize = 0;
            return -1;
        }
        h.FrameSize = static_cast<uint16_t>(size);
        return SkipToFrameEnd(h);
    }();
    if (!keepPosition)
        AudioFile.Seek(start);
    return result;
}

int TMpegAudio::ReadFrame(int type, TAudioHeader& header, bool keepPosition, int64_t& skipped)
{
    skipped = 0;
    if (type == AudioMpeg)
        return ReadMpegAudioFrame(header, keepPosition, skipped);
    if (type == AudioAc3)
        return ReadAc3Frame(header, keepPosition, skipped);
    return -3;
}

int TMpegAudio::FindNextSync()
{
    const int64_t start = AudioFile.Position();
    uint16_t reg = 0;
    int64_t read = 0;
    uint8_t b;
    while (AudioFile.ReadByte(b)) {
        reg = static_cast<uint16_t>((reg << 8) | b);
        if (++read < 2)
            continue;
        if (IsMpegSync(reg) || reg == Ac3Sync) {
            AudioFile.Seek(AudioFile.Position() - 2);
            return reg == Ac3Sync ? AudioAc3 : AudioMpeg;
        }
    }
    AudioFile.Seek(start);
    return AudioUnknown;
}

bool TMpegAudio::ValidFrameAt(int type, int64_t pos, TAudioHeader& header)
{
    // The sync word is tested first, so the frame read never searches on from a wrong place.
    if (pos < 0 || pos >= AudioFile.FileSize() || !SyncAt(pos) || !AudioFile.Seek(pos))
        return false;
    int64_t skipped = 0;
    const int r = ReadFrame(type, header, false, skipped);
    return r >= 0 && skipped == 0 && header.Offset == pos && header.FrameSize > 0;
}

int TMpegAudio::StepOverDamagedFrames(int type, int64_t at, int frameSize, int most)
{
    TAudioHeader next;
    for (int k = 1; k <= most; ++k) {
        const int64_t pos = at + k * static_cast<int64_t>(frameSize);
        if (ValidFrameAt(type, pos, next)) {
            AudioFile.Seek(pos);
            return k;
        }
    }
    return 0;
}

int TMpegAudio::DetectStreamType()
{
    // The first frames of a run must follow each other exactly: a false sync in leading bytes
    // then never passes for the start of the stream, as it could while any frame within a frame
    // size and 10 bytes counted. A damaged header where the next frame belongs is stepped over
    // with the size of the frame before it.
    constexpr int Wanted = 10;
    constexpr int Chained = 3;
    const int64_t start = AudioFile.Position();
    int good = 0;
    int type = AudioUnknown;
    int64_t candidate = start;
    while (!AudioFile.Eof() && good < Wanted) {
        type = AudioUnknown;
        good = 0;
        const int t = FindNextSync();
        if (t == AudioUnknown)
            break;
        candidate = AudioFile.Position();
        bool restart = false;
        int previousSize = 0;
        int damaged = 0;
        while (!AudioFile.Eof() && !restart && good < Wanted) {
            const int64_t expected = AudioFile.Position();
            TAudioHeader h;
            int64_t skipped = 0;
            const int r = ReadFrame(t, h, true, skipped);
            if (good < Chained) {
                const int64_t end = h.Offset + h.FrameSize;
                if (r >= 0 && skipped == 0 && h.FrameSize > 0 && (r != 0 || SyncAt(end))) {
                    good = r == 0 ? good + 1 : Wanted;
                    type = t;
                    previousSize = h.FrameSize;
                    AudioFile.Seek(end);
                    continue;
                }
                const int steps = previousSize > 0 ? StepOverDamagedFrames(t, expected, previousSize, 2 - damaged) : 0;
                if (steps > 0) {
                    damaged += steps;
                    continue;
                }
                // The file ends after a good frame: as good as the stream gets.
                if (r == -2 && good > 0) {
                    good = Wanted;
                    continue;
                }
            } else if (r > -3 && skipped < h.FrameSize + 10) {
                // Any frame that is not followed by more data (or not a frame at all) settles
                // the question: this is as good as the stream gets.
                good = r == 0 ? good + 1 : Wanted;
                type = t;
                continue;
            }
            AudioFile.Seek(candidate + 1);
            good = 0;
            type = AudioUnknown;
            restart = true;
        }
    }
    if (type != AudioUnknown)
        FirstFrame = candidate;
    AudioFile.Seek(type != AudioUnknown ? candidate : start);
    return type;
}

int TMpegAudio::ReadFirstHeader(TAudioHeader& header)
{
    if (AudioFile.Mode() != TFileMode::Read)
        return -4;
    if (Type == AudioUnknown)
        Type = DetectStreamType();
    if (Type == AudioUnknown)
        return -3;
    int64_t skipped = 0;
    return ReadFrame(Type, header, false, skipped);
}

// ---------------------------------------------------------------------------------------------
// Scanning

int TMpegAudio::ScanAudioFrames(TAudioFrameList& frames, THeaderVariants& variants)
{
    if (AudioFile.Mode() != TFileMode::Read)
        return -4;
    const int64_t start = AudioFile.Position();
    if (Observer.OnStart)
        Observer.OnStart(ParserAnalysingAudio, Name, AudioFile.FileSize());
    if (Type == AudioUnknown)
        Type = DetectStreamType();
    frames.reserve(frames.size() + static_cast<size_t>(AudioFile.FileSize() / 400) + 2);

    int result = 0;
    int last = 0;
    bool ended = false;
    int previousSize = 0;   // of the last frame read in place; 0 before the first
    while (!AudioFile.Eof() && (last == 0 || last == -1)) {
        const int64_t expected = AudioFile.Position();
        TAudioHeader h;
        int64_t skipped = 0;
        last = ReadFrame(Type, h, true, skipped);
        // A damaged header where the next frame belongs (an invalid one, or a size that does not
        // end at a sync) would drop good frames behind it or split a frame in two. When a valid
        // frame follows at the size of the frame before, the damaged frame keeps its place with
        // that size.
        if (previousSize > 0 && h.Offset == expected && (last == -1 || last == 0 || last == 2) &&
            (last == -1 || h.FrameSize != previousSize)) {
            const int64_t end = h.Offset + h.FrameSize;
            const bool endsAtSync = last == 0 && (end >= AudioFile.FileSize() || SyncAt(end));
            const int steps = endsAtSync ? 0 : StepOverDamagedFrames(Type, expected, previousSize, 2);
            if (steps > 0) {
                // Every frame start sits on a sync word: a frame whose sync is gone as well joins
                // the one before it.
                const int64_t resume = expected + steps * static_cast<int64_t>(previousSize);
                frames.push_back({expected});
                for (int i = 1; i < steps; ++i) {
                    const int64_t at = expected + i * static_cast<int64_t>(previousSize);
                    if (SyncAt(at))
                        frames.push_back({at});
                }
                AudioFile.Seek(resume);
                last = 0;
                if (Progress(AudioFile.Position())) {
                    result = -5;
                    break;
                }
                continue;
            }
            // Back to where the frame read left off.
            if (last == 0)
                AudioFile.Seek(end);
        }
        if (last >= 0 && h.Offset == expected)
            previousSize = h.FrameSize;
        switch (last) {
        case 0:
        case 1:
            frames.push_back({h.Offset});
            if (variants.empty() || IsOtherVariant(h, variants.back()))
                variants.push_back(h);
            if (last == 1) {
                frames.push_back({AudioFile.FileSize()});
                ended = true;
                result = 0;
            }
            break;
        case -2:
        case 2:
            frames.push_back({h.Offset});
            ended = true;
            result = 1;
            break;
        case -1:
            // An invalid header at a sync: search on from the next byte. It still marks a frame
            // start when it announces another kind of header than the last one.
            AudioFile.Seek(h.Offset + 1);
            if (variants.empty() || IsOtherVariant(h, variants.back())) {
                frames.push_back({h.Offset});
                variants.push_back(h);
            }
            break;
        default:
            result = -1;
            break;
        }
        if (result >= 0 && Progress(AudioFile.Position()))
            result = -5;
        if (result < 0)
            break;
    }
    if (result >= 0 && !ended) {
        // The file ended on an invalid header; everything up to the end belongs to the frames.
        frames.push_back({AudioFile.FileSize()});
        result = 1;
    }
    AudioFile.Seek(start);
    if (result < 0) {
        frames.clear();
        variants.clear();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Index file

int TMpegAudio::WriteAudioIndex(const TAudioFrameList& frames, const THeaderVariants& variants)
{
    if (IndexFile.Mode() != TFileMode::Create)
        return -2;
    if (IndexFile.FileSize() != 0)
        return -1;
    if (frames.empty())
        return -4;
    if (Observer.OnStart)
        Observer.OnStart(ParserWritingIndex, IndexFile.FileName(),
                         static_cast<int64_t>(variants.size() + frames.size()));
    std::vector<uint8_t> block;
    block.reserve(64 * 1024);
    block.insert(block.end(), IndexMagic, IndexMagic + 3);
    block.push_back(AudioIndexVersion);
    auto flush = [&]() {
        const bool ok = IndexFile.WriteBlock(block.data(), static_cast<int64_t>(block.size())) ==
                        static_cast<int64_t>(block.size());
        block.clear();
        return ok;
    };
    int64_t done = static_cast<int64_t>(variants.size());
    for (const TAudioHeaderShort& e : frames) {
        uint64_t v = static_cast<uint64_t>(e.Offset);
        for (int i = 0; i < 8; ++i) {
            block.push_back(static_cast<uint8_t>(v));
            v >>= 8;
        }
        if (block.size() >= 64 * 1024 - 8 && !flush()) {
            IndexWriteError = IndexFile.IoErrorCode() ? IndexFile.IoErrorCode() : EIO;
            IndexFile.Discard();
            return -3;
        }
        if (Progress(++done)) {
            IndexFile.Discard();
            return -5;
        }
    }
    if (!block.empty() && !flush()) {
        IndexWriteError = IndexFile.IoErrorCode() ? IndexFile.IoErrorCode() : EIO;
        IndexFile.Discard();
        return -3;
    }
    return 0;
}

bool TMpegAudio::SyncAt(int64_t offset)
{
    if (!AudioFile.Seek(offset))
        return false;
    uint8_t b[2];
    if (!AudioFile.ReadBytes(b, 2))
        return false;
    const uint16_t w = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return IsMpegSync(w) || w == Ac3Sync;
}

namespace {

bool ReadRecord(TFileBuffer& file, int64_t& value)
{
    uint8_t b[8];
    if (!file.ReadBytes(b, 8))
        return false;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    value = static_cast<int64_t>(v);
    return true;
}

} // namespace

int TMpegAudio::ValidateAudioIndex()
{
    if (AudioFile.Mode() != TFileMode::Read || IndexFile.Mode() != TFileMode::Read)
        return -1;
    const int result = [&]() -> int {
        const int64_t indexSize = IndexFile.FileSize();
        const int64_t audioSize = AudioFile.FileSize();
        // Every index this program writes is the header and whole records, at least one frame
        // and the end entry.
        if (indexSize < 4 + 2 * 8 || (indexSize - 4) % 8 != 0)
            return -2;
        IndexFile.Seek(0);
        uint8_t head[4];
        if (!IndexFile.ReadBytes(head, 4) || std::memcmp(head, IndexMagic, 3) != 0)
            return -3;
        IndexVersion = head[3];
        // A later version may lay its records out differently: build the index again.
        if (IndexVersion != AudioIndexVersion)
            return -3;
        int64_t record = 0, lastRead = -1;
        for (int i = 0; i < 6 && ReadRecord(IndexFile, record); ++i)
            lastRead = record;
        if (lastRead < 0 || !SyncAt(lastRead))
            return -4;
        int64_t lastStart = 0, endEntry = 0;
        if (!IndexFile.Seek(indexSize - 16) || !ReadRecord(IndexFile, lastStart) || !ReadRecord(IndexFile, endEntry))
            return -4;
        if (!SyncAt(lastStart))
            return -4;
        // The audio must still reach the end entry and may have grown by less than one more
        // frame and 10 bytes.
        if (lastStart < 0 || endEntry <= lastStart || endEntry > audioSize)
            return -5;
        if (!(endEntry + (endEntry - lastStart) + 10 > audioSize))
            return -5;
        return 0;
    }();
    IndexFile.Seek(0);
    AudioFile.Seek(0);
    return result;
}

bool TMpegAudio::FrameFollows(const TAudioFrameList& frames, size_t i)
{
    // A frame start sits on a sync word. When it holds a whole frame followed by another one, the
    // scan goes on from that next frame: the next record must be there.
    const int64_t at = frames[i].Offset;
    if (!SyncAt(at))
        return false;
    if (Type == AudioUnknown || i + 1 >= frames.size())
        return true;
    TAudioHeader h, next;
    if (!ValidFrameAt(Type, at, h))
        return true;
    const int64_t end = at + h.FrameSize;
    return frames[i + 1].Offset == end || !ValidFrameAt(Type, end, next);
}

bool TMpegAudio::FramesMatchStream(const TAudioFrameList& frames)
{
    // Every frame of a short index; else the last one, a spread of 64 frames and the frames whose
    // distance to the next one stands out from both neighbours' (a frame left out makes one such
    // gap), up to 64 of them.
    constexpr size_t ShortIndex = 2048;
    constexpr size_t SpreadPoints = 64;
    constexpr size_t MostSuspects = 64;
    const size_t n = frames.size();
    if (n < 2)
        return true;
    if (Type == AudioUnknown) {
        const int64_t keep = AudioFile.Position();
        AudioFile.Seek(0);
        Type = DetectStreamType();
        AudioFile.Seek(keep);
    }
    // The scan starts at the first frame the detection settled on, and ends where no whole frame
    // follows: audio that has grown by a frame since it was indexed is indexed again.
    if (Type != AudioUnknown && frames[0].Offset != FirstFrame)
        return false;
    TAudioHeader tail;
    const int64_t end = frames.back().Offset;
    if (Type != AudioUnknown && end < AudioFile.FileSize() && ValidFrameAt(Type, end, tail) &&
        end + tail.FrameSize <= AudioFile.FileSize())
        return false;
    if (n <= ShortIndex) {
        for (size_t i = 0; i + 1 < n; ++i) {
            if (!FrameFollows(frames, i))
                return false;
        }
        return true;
    }
    if (!FrameFollows(frames, n - 2))
        return false;
    const size_t step = n / SpreadPoints;
    for (size_t i = 0; i + 1 < n; i += step) {
        if (!FrameFollows(frames, i))
            return false;
    }
    size_t suspects = 0;
    for (size_t i = 1; i + 2 < n && suspects < MostSuspects; ++i) {
        const int64_t before = frames[i].Offset - frames[i - 1].Offset;
        const int64_t gap = frames[i + 1].Offset - frames[i].Offset;
        const int64_t after = frames[i + 2].Offset - frames[i + 1].Offset;
        if (gap > before + 4 && gap > after + 4) {
            ++suspects;
            if (!FrameFollows(frames, i))
                return false;
        }
    }
    return true;
}

int TMpegAudio::ReadAudioIndex(TAudioFrameList& frames, THeaderVariants& variants)
{
    if (IndexFile.Mode() != TFileMode::Read)
        return -1;
    if (IndexFile.FileSize() <= 10)
        return -2;
    frames.clear();
    variants.clear();
    if (Observer.OnStart)
        Observer.OnStart(ParserReadingIndex, IndexFile.FileName(), IndexFile.FileSize());
    IndexFile.Seek(0);
    uint8_t head[4];
    if (!IndexFile.ReadBytes(head, 4) || std::memcmp(head, IndexMagic, 3) != 0)
        return -3;
    IndexVersion = head[3];
    frames.reserve(static_cast<size_t>((IndexFile.FileSize() - 4) / 8));
    int64_t value = 0;
    int64_t count = 0;
    const int64_t audioSize = AudioFile.Mode() == TFileMode::Read ? AudioFile.FileSize() : INT64_MAX;
    // A record cut short by the end of the file is dropped. Frames stand in file order inside the
    // audio; anything else is a damaged index, to be built again.
    while (ReadRecord(IndexFile, value)) {
        if (value < 0 || value > audioSize || (!frames.empty() && value <= frames.back().Offset)) {
            frames.clear();
            return -3;
        }
        frames.push_back({value});
        if ((++count & 0x3FF) == 0 && Progress(IndexFile.Position())) {
            frames.clear();
            return -5;
        }
    }
    // Besides the records checked on opening, the frames must be the ones the scan finds.
    if (AudioFile.Mode() == TFileMode::Read) {
        if (!FramesMatchStream(frames)) {
            frames.clear();
            AudioFile.Seek(0);
            return -3;
        }
        // The end entry closes the last frame, or the file.
        TAudioHeader last;
        if (Type != AudioUnknown && frames.size() >= 2) {
            const int64_t lastStart = frames[frames.size() - 2].Offset;
            const int64_t end = frames.back().Offset;
            if (end != audioSize && !(ValidFrameAt(Type, lastStart, last) && end == lastStart + last.FrameSize)) {
                frames.clear();
                AudioFile.Seek(0);
                return -3;
            }
        }
        AudioFile.Seek(0);
    }
    return 0;
}

int TMpegAudio::BuildAudioIndex(TAudioFrameList* framesIn, THeaderVariants* variantsIn)
{
    TAudioFrameList ownFrames;
    THeaderVariants ownVariants;
    TAudioFrameList& frames = framesIn ? *framesIn : ownFrames;
    THeaderVariants& variants = variantsIn ? *variantsIn : ownVariants;

    if (Name.empty() || Open(Name) != 0)
        return -1;
    int index = OpenIndexFile();
    if (index == 0) {
        if (ValidateAudioIndex() == 0) {
            const int r = ReadAudioIndex(frames, variants);
            if (r == 0) {
                CloseIndexFile();
                return 0;
            }
            if (r < -3) {
                CloseIndexFile();
                return r;
            }
        }
        // Stale, foreign or unreadable: build it again from the stream.
        IndexFile.Close();
        index = IndexFile.Open(IndexFileName(), TFileMode::Create) ? 1 : -1;
        if (index < 0)
            IndexWriteError = errno ? errno : EIO;
    }
    frames.clear();
    variants.clear();
    // Validation rewinds the audio; the scan starts at the first frame the detection settled on,
    // so leading bytes give the same list whether or not an old index was found.
    if (Type != AudioUnknown)
        AudioFile.Seek(FirstFrame);
    const int scan = ScanAudioFrames(frames, variants);
    if (scan < 0) {
        CloseIndexFile();
        return scan;
    }
    // A failed read is not the end of the audio: the list would stop short.
    if (AudioFile.IoFailed()) {
        frames.clear();
        variants.clear();
        IndexFile.Discard();
        return -7;
    }
    // Only an end entry: not one whole frame to play or cut.
    if (frames.size() < 2) {
        frames.clear();
        variants.clear();
        IndexFile.Discard();
        return -6;
    }
    // Without a writable index the lists are still good for this session.
    if (index == 1 && WriteAudioIndex(frames, variants) == -5) {
        frames.clear();
        variants.clear();
        return -5;
    }
    CloseIndexFile();
    return 1;
}

} // namespace fw
