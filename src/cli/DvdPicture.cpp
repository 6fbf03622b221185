// `framewright-cli dvd --picture-at`: plays a DVD volume through the player's playback engine
// (pictures and sub-pictures decoded and composed as the player window shows them) and writes the
// picture shown at a time as a PNG file, with the player's state as text or JSON. The engine's
// stream decoder comes from the decoder module, so only this command loads libavcodec.

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/DvdPicture.h"
#include "cli/Json.h"
#include "dvdplayer/DvdPlaybackEngine.h"
#include "dvdplayer/DvdScript.h"

namespace fw::cli {
namespace {

using namespace fw::dvd;

// The CRC that PNG chunks carry. The inversions on entry and exit cancel between calls, so passing
// the result for earlier bytes as crc continues it over the next ones.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    // Built on the first call and then shared: entry n is the CRC remainder of the single byte n,
    // so the loop below takes a byte per step instead of a bit.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Put32(std::string& out, uint32_t v)
{
    // Highest byte first, as PNG and the zlib trailer want it: 0x0102 becomes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((v >> shift) & 0xFF));
}

// The length counts the data alone, while the CRC covers the type and the data but not the length.
// type must have four characters.
void Chunk(std::string& out, const char* type, const std::string& data)
{
    Put32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    Put32(out, Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// A press applied to the engine once the disc can take it (TDvdScript's rules, on the engine's
// clock): button presses wait for buttons on the screen, wait:S plays S seconds, the others
// follow a VOBU after the one before.
bool ApplyPress(TDvdPlaybackEngine& e, const TPress& p)
{
    // Plays in 40 ms steps until done() holds, giving up after 60 s of the engine's clock or once
    // the navigator has stopped. The press is made even then, and the engine's answer decides
    // whether it counts as refused.
    auto playUntil = [&](auto done) {
        const int64_t end = e.ClockMs() + 60000;
        while (!done() && e.ClockMs() < end && !e.Navigator().Stopped())
            e.PlayFor(40);
    };
    // Arg goes straight to PlayFor, so it must already be milliseconds. A wait is never reported
    // as refused.
    if (p.Kind == PressWait) {
        e.PlayFor(p.Arg);
        return true;
    }
    if (p.IsButton())
        playUntil([&] { return e.Navigator().ButtonCount() > 0; });
    else
        e.PlayFor(40);
    switch (p.Kind) {
    case PressMenu: return e.Press(TRemoteKey::RootMenu);
    case PressTitleMenu: return e.Press(TRemoteKey::TitleMenu);
    case PressUp: return e.Press(TRemoteKey::Up);
    case PressDown: return e.Press(TRemoteKey::Down);
    case PressLeft: return e.Press(TRemoteKey::Left);
    case PressRight: return e.Press(TRemoteKey::Right);
    case PressActivate: return e.Press(TRemoteKey::Activate);
    case PressButton: return e.SelectButton(p.Arg);
    case PressNext: return e.Press(TRemoteKey::NextChapter);
    case PressPrev: return e.Press(TRemoteKey::PrevChapter);
    case PressResume: return e.Press(TRemoteKey::Resume);
    case PressReturn: return e.Press(TRemoteKey::ReturnFromSubmenu);
    case PressPause: return e.Press(TRemoteKey::Pause);
    case PressPlay: return e.Press(TRemoteKey::Play);
    case PressStop: return e.Press(TRemoteKey::Stop);
    case PressWait: break;
    // The debugger's, at a break (elsewhere they say where the next one comes).
    case PressStep: return e.DebugStep(TStepMode::Command);
    case PressStepBlock: return e.DebugStep(TStepMode::Block);
    case PressStepCell: return e.DebugStep(TStepMode::Cell);
    case PressStepPgc: return e.DebugStep(TStepMode::Pgc);
    case PressContinue: return e.DebugStep(TStepMode::Run);
    case PressSet: return e.SetRegister(p.Register, uint16_t(p.Arg));
    }
    // Reached by a kind without a case above, which the caller then lists as refused.
    return false;
}

// Returns the exit status 1, so that callers can print and leave in one statement.
int Fail(const std::string& message)
{
    std::cerr << "framewright-cli: " << message << std::endl;
    return 1;
}

// The PNG file of a picture of 0xAARRGGBB pixels (alpha dropped), stored without compression.
std::string PngOfPixels(const uint8_t* pixels, int width, int height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Put32(header, uint32_t(width));
    Put32(header, uint32_t(height));
    // The length is given because the text holds zero bytes; without it the string would end after
    // the second byte.
    header += std::string("\x08\x02\x00\x00\x00", 5);   // 8 bits, RGB, no interlace
    Chunk(png, "IHDR", header);
    // The rows, each after its filter byte (none), as stored deflate blocks in a zlib stream.
    std::string raw;
    // Three bytes a pixel and one filter byte a row: 720 x 576 takes 576 * 2161 = 1244736 bytes.
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        // Rows follow each other without padding, so pixels must hold width * height * 4 bytes.
        const uint8_t* row = pixels + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            // A 0xAARRGGBB value lies in memory as blue, green, red, alpha, so red is at offset 2
            // and the order is turned round for PNG.
            raw.push_back(char(row[x * 4 + 2]));
            raw.push_back(char(row[x * 4 + 1]));
            raw.push_back(char(row[x * 4]));
        }
    }
    std::string z("\x78\x01", 2);
    // A stored block's length field has 16 bits, hence at most 65535 bytes each: 1244736 bytes
    // make 18 full blocks and one of 65106. The raw.empty() test lets empty data still get its one
    // final block, and the break below ends the loop then.
    for (size_t at = 0; at < raw.size() || raw.empty(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // 1 marks the last block, 0 says more follow; the type bits stay zero for stored data.
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        // The length is repeated with its bits inverted, low byte first like the length itself;
        // inflaters reject a block where the two disagree.
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        if (raw.empty())
            break;
    }
    // Adler-32 over the uncompressed bytes, filter bytes included. A single zero byte gives a = 1
    // and b = 1, so 0x00010001.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

// Checks all arguments before the engine is opened, then applies the presses, plays the remaining
// time and only then reads the picture and the state, so both belong to the same moment.
int RunDvdPicture(const std::vector<std::string>& args)
{
    // dvd's own arguments: VOLUME OUT.png, --press KEYS, --picture-at SECONDS, --json.
    std::vector<std::string> positional;
    std::string pressText, at;
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--press" || arg == "--picture-at") {
            // The next argument is taken as the value even when it starts with a dash:
            // --picture-at -1 gets this far and is refused by the range check.
            if (i + 1 >= args.size())
                return Fail("option " + arg + " needs a value");
            (arg == "--press" ? pressText : at) = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return Fail("unknown option " + arg + " with --picture-at (it takes --press and --json)");
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2)
        return Fail("dvd VOLUME --picture-at SECONDS OUT.png takes a volume and the picture's file");
    std::vector<TPress> presses;
    std::string error;
    if (!ParsePresses(pressText, presses, error))
        return Fail(error);
    double seconds = 0;
    try {
        size_t used = 0;
        seconds = std::stod(at, &used);
        // stod stops at the first character it cannot use, so "12x" is caught by comparing
        // lengths. A missing --picture-at leaves the text empty, stod throws, and the same message
        // follows.
        if (used != at.size())
            seconds = -1;
    } catch (...) {
        seconds = -1;
    }
    // Written as a negation so that NaN, which stod accepts, is refused too.
    if (!(seconds >= 0))
        return Fail("--picture-at takes the seconds to play after the presses (0 or more)");
    TDvdPlaybackEngine engine;
    std::vector<std::string> log;
    // Set before Open so that log events raised during the opening are kept as well.
    engine.SetEventSink([&](const TPlayerEvent& e) {
        if (e.Kind == TPlayerEventKind::Log)
            log.push_back(e.Text);
    });
    if (!engine.Open(positional[0]))
        return Fail(engine.Navigator().Error());
    // A refused press does not end the run; the later ones are still tried and the refused ones
    // are reported, joined by commas.
    std::string refused;
    for (const TPress& p : presses) {
        if (!ApplyPress(engine, p))
            refused += (refused.empty() ? "" : ",") + p.Text;
    }
    // Rounds to the nearest millisecond: 0.0296 s plays 30 ms, where plain truncation would give
    // 29.
    engine.PlayFor(int64_t(seconds * 1000 + 0.5));
    const TDvdPicture& pic = engine.Picture();
    const std::string out = positional[1];
    if (pic.Width > 0) {
        const std::string png = PngOfPixels(pic.Rgb.data(), pic.Width, pic.Height);
        // Written under another name and renamed at the end, so a failed write leaves an earlier
        // picture of that name as it was. The inner scope closes the stream before the rename.
        const std::string partial = out + ".partial";
        {
            std::ofstream f(partial, std::ios::binary | std::ios::trunc);
            f.write(png.data(), std::streamsize(png.size()));
            if (!f.good()) {
                std::remove(partial.c_str());
                return Fail("cannot write " + out);
            }
        }
        if (std::rename(partial.c_str(), out.c_str()) != 0) {
            std::remove(partial.c_str());
            return Fail("cannot write " + out);
        }
    }
    const TDvdNavigator& nav = engine.Navigator();
    if (json) {
        TJsonWriter j;
        j.BeginObject();
        j.Value("picture", pic.Width > 0 ? out : std::string());
        j.Value("width", pic.Width).Value("height", pic.Height);
        j.Value("status", engine.StatusText()).Value("time_code", engine.TimeCodeText());
        j.Value("domain", DomainName(nav.Domain())).Value("title", nav.Title()).Value("chapter", nav.Chapter());
        j.Value("button", nav.Button()).Value("buttons", nav.ButtonCount());
        j.Value("subpicture_shown", engine.SubPicture().Valid());
        j.Value("title_ms", engine.PictureTitleMs());
        j.Value("refused", refused);
        j.Value("error", nav.Error());
        j.BeginArray("log");
        for (const std::string& l : log)
            j.Value(nullptr, l);
        j.EndArray();
        j.EndObject();
        std::cout << j.Text() << std::endl;
    } else {
        std::cout << "picture: " << (pic.Width > 0 ? out : std::string("none")) << "\n"
                  << "status: " << engine.StatusText() << "\n"
                  << "time code: " << engine.TimeCodeText() << "\n"
                  << "domain: " << DomainName(nav.Domain()) << " title " << nav.Title() << " chapter "
                  << nav.Chapter() << "\n"
                  << "sub-picture: " << (engine.SubPicture().Valid() ? "shown" : "none") << "\n";
        if (!refused.empty())
            std::cout << "refused: " << refused << "\n";
    }
    // Tested after the report, so the state and the log are printed even when there is no picture.
    if (pic.Width == 0)
        return Fail("no picture was shown by then");
    // A navigator error gives status 1 although the picture file has been written and stays.
    return nav.Error().empty() ? 0 : Fail(nav.Error());
}

} // namespace

// Does the work in this process. The launcher defines the same function to start another program,
// so a program can link only one of the two.
int StartDvdPicture(const std::vector<std::string>& args)
{
    return RunDvdPicture(args);
}

} // namespace fw::cli
