/*
 * Builds the DVD clips and authored volumes the player's tests run on, and makes damaged variants
 * of a volume's IFO files. Clips get sub-pictures from spumux, and BuildVolume puts their paths
 * into a script for dvdauthor. Finished results stay in the fixture directory under fixed names
 * and are reused; the spumux and dvdauthor steps work under a name with the process id and rename
 * at the end. Damage is made in memory: DamagedIfos returns whole file contents, WriteDamage puts
 * one of them over a volume's files, and RestoreIfos brings the good ones back. WriteDamage
 * overwrites in place, so give it a copy from CopyVolume.
 */
#include "DvdVolumes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace fwtest {

// Three seconds of PAL with a tone. -g 12 puts key frames at most 12 frames apart, which is 0.48 s
// at 25 frames a second.
std::string TitleVideo()
{
    return MakeFixture("dvd-title-3s.mpg",
                       "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-t 3 -target pal-dvd -g 12 -aspect 4:3");
}

// The NTSC counterpart: 30000/1001 is about 29.97 frames a second, so -g 15 allows about half a
// second between key frames.
std::string NtscTitleVideo()
{
    return MakeFixture("dvd-title-ntsc-3s.mpg",
                       "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-t 3 -target ntsc-dvd -g 15 -aspect 16:9");
}

// Lays a sub-picture with two linked buttons over a plain blue, silent clip of one second. convert
// draws the highlight image and spumux multiplexes it in.
std::string MenuWithButtons()
{
    const fs::path target = fs::path(FixtureDir()) / "dvd-menu-buttons.mpg";
    // The final name appears only through the rename at the end, so a file found here is complete.
    // After changing the recipe, delete the old file or change its name, or the old one is still
    // returned.
    if (fs::exists(target))
        return target.string();
    const std::string plain = MakeFixture(
        "dvd-menu-plain.mpg", "-f lavfi -i color=c=blue:size=720x576:rate=25 -f lavfi -i anullsrc=r=48000:cl=stereo "
                              "-t 1 -target pal-dvd -aspect 4:3");
    TTempDir dir;
    const std::string png = dir.Path("hl.png");
    int status = 0;
    // The two rectangles have the same corners as buttons b1 and b2 in the XML below, so a
    // highlight fills exactly its button. Keep both in step.
    const std::string err = Run("convert -size 720x576 xc:transparent -fill red -draw 'rectangle 100,100 300,150' "
                                "-draw 'rectangle 100,200 300,250' -type Palette " + Quote(png) + " 2>&1", &status);
    if (status != 0)
        throw std::runtime_error("convert failed: " + err);
    const std::string xml = dir.Path("spu.xml");
    // The stream is a temporary, closed at the end of this statement, so the XML is on disk before
    // spumux reads it. The down and up links let the arrow presses move between the buttons.
    std::ofstream(xml) << "<subpictures><stream><spu start=\"00:00:00.00\" force=\"yes\" highlight=\"" << png
                       << "\" select=\"" << png << "\">\n"
                       << "<button name=\"b1\" x0=\"100\" y0=\"100\" x1=\"300\" y1=\"150\" down=\"b2\"/>\n"
                       << "<button name=\"b2\" x0=\"100\" y0=\"200\" x1=\"300\" y1=\"250\" up=\"b1\"/>\n"
                       << "</spu></stream></subpictures>\n";
    // The process id keeps test programs running at once from writing into each other's file.
    // Staying beside the target keeps the rename within one file system.
    const std::string partial = target.string() + ".partial-" + std::to_string(getpid());
    // The video itself goes to standard output, so messages must go to a log; merged with 2>&1
    // they would end up inside the stream.
    const std::string out = Run("spumux -v 0 " + Quote(xml) + " < " + Quote(plain) + " > " + Quote(partial) + " 2> " + Quote(dir.Path("spumux.log")), &status);
    if (status != 0) {
        fs::remove(partial);
        throw std::runtime_error("spumux failed: " + Run("cat " + Quote(dir.Path("spumux.log"))));
    }
    fs::rename(partial, target);
    return target.string();
}

// Like MenuWithButtons, but with an ordinary timed sub-picture instead of buttons. It ends at two
// seconds, so a test that wants it shown has to look before then.
std::string SubtitledTitleVideo()
{
    const fs::path target = fs::path(FixtureDir()) / "dvd-title-subtitled.mpg";
    if (fs::exists(target))
        return target.string();
    TTempDir dir;
    const std::string png = dir.Path("sub.png");
    int status = 0;
    // The white box sits 4 pixels inside the black one on all sides (204 - 200, 520 - 516), which
    // leaves a black border. PNG32 forces full RGBA, so the transparent surroundings survive.
    const std::string err = Run("convert -size 720x576 xc:transparent -fill black -draw 'rectangle 200,400 520,460' "
                                "-fill white -draw 'rectangle 204,404 516,456' " + Quote("PNG32:" + png) + " 2>&1",
                                &status);
    if (status != 0)
        throw std::runtime_error("convert failed: " + err);
    const std::string xml = dir.Path("spu.xml");
    std::ofstream(xml) << "<subpictures><stream><spu start=\"00:00:00.10\" end=\"00:00:02.00\" image=\"" << png
                       << "\"/></stream></subpictures>\n";
    const std::string partial = target.string() + ".partial-" + std::to_string(getpid());
    Run("spumux -v 0 " + Quote(xml) + " < " + Quote(TitleVideo()) + " > " + Quote(partial) + " 2> " +
            Quote(dir.Path("spumux.log")),
        &status);
    if (status != 0) {
        fs::remove(partial);
        throw std::runtime_error("spumux failed: " + Run("cat " + Quote(dir.Path("spumux.log"))));
    }
    fs::rename(partial, target);
    return target.string();
}

std::string SubtitleVolume()
{
    // In subtitle=64 the 64 is the display flag and the stream number added to it is 0, so stream
    // 0 is switched on before the title plays. First play jumps straight to that title, with no
    // menu between.
    return BuildVolume("subtitled", R"(
 <vmgm>
  <fpc>jump title 1;</fpc>
 </vmgm>
 <titleset>
  <titles>
   <video format="pal"/>
   <audio lang="en"/>
   <subpicture lang="en"/>
   <pgc>
    <pre>subtitle=64;</pre>
    <vob file="@SUBTITLED@"/>
   </pgc>
  </titles>
 </titleset>)");
}

// Turns a script body into a volume directory. The name alone decides whether an earlier result is
// reused: a second body under the same name gets the first one's volume, so give each body its own
// name.
std::string BuildVolume(const std::string& name, const std::string& body)
{
    const fs::path target = fs::path(FixtureDir()) / ("dvd-" + name);
    if (fs::exists(target / "VIDEO_TS" / "VIDEO_TS.IFO"))
        return target.string();
    // The markers are replaced in this copy. body keeps them, because the choice of the default
    // format further down still looks for @NTSC@ there.
    std::string script = body;
    auto replace = [&](const std::string& key, const std::string& value) {
        // The search restarts from the beginning each time, so a value must not contain its own
        // key or the loop would not end.
        for (size_t at; (at = script.find(key)) != std::string::npos;)
            script.replace(at, key.size(), value);
    };
    // The test comes before the call because the argument would be built in any case: without it,
    // a volume with no menu would still run convert and spumux.
    if (script.find("@MENU@") != std::string::npos)
        replace("@MENU@", MenuWithButtons());
    if (script.find("@SUBTITLED@") != std::string::npos)
        replace("@SUBTITLED@", SubtitledTitleVideo());
    if (script.find("@TITLE@") != std::string::npos)
        replace("@TITLE@", TitleVideo());
    if (script.find("@NTSC@") != std::string::npos)
        replace("@NTSC@", NtscTitleVideo());
    const fs::path partial = target.string() + ".partial-" + std::to_string(getpid());
    // A run that died may have had the same process id; its leftovers must not mix with the new
    // volume.
    fs::remove_all(partial);
    const std::string xml = partial.string() + ".xml";
    std::ofstream(xml) << "<dvdauthor dest=\"" << partial.string() << "\" jumppad=\"0\">\n" << script << "\n</dvdauthor>\n";
    int status = 0;
    // The default format of parts that name none (the VMG of a volume without menus).
    const std::string format = body.find("@NTSC@") != std::string::npos ? "NTSC" : "PAL";
    const std::string out = Run("VIDEO_FORMAT=" + format + " dvdauthor -x " + Quote(xml) + " 2>&1", &status);
    fs::remove(xml);
    // A zero exit status is not enough. VIDEO_TS.IFO must also be there, as it is the file that
    // later calls take as proof of a finished volume.
    if (status != 0 || !fs::exists(partial / "VIDEO_TS" / "VIDEO_TS.IFO")) {
        fs::remove_all(partial);
        throw std::runtime_error("dvdauthor failed for " + name + ": " + out);
    }
    std::error_code ec;
    // Renaming onto a directory that already has files in it fails, and the error code form
    // reports that instead of throwing.
    fs::rename(partial, target, ec);
    if (ec)
        fs::remove_all(partial);   // another test built it meanwhile
    return target.string();
}

std::string MenuVolume()
{
    return BuildVolume("menus", MenuVolumeScript());
}

std::string MenuVolumeScript()
{
    // The registers show which way playback went. Button 1 sets g1=1, so title 1 sets g2=7 and its
    // post command g4 = 7 + 3 = 10 before going back to the menu; entered with another g1, it
    // gives 9 + 3 = 12. g3 goes up by one whenever the first menu's pre command runs.
    return R"(
 <vmgm>
  <fpc>g0=3; jump menu 1;</fpc>
  <menus>
   <video format="pal"/>
   <pgc entry="title">
    <pre>g3=g3+1;</pre>
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">g1=1; jump title 1;</button>
    <button name="b2">g1=2; jump title 2;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <menus>
   <video format="pal"/>
   <pgc entry="root">
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">resume;</button>
    <button name="b2">jump vmgm menu 1;</button>
   </pgc>
  </menus>
  <titles>
   <video format="pal"/>
   <audio lang="en"/>
   <pgc>
    <pre>if (g1 == 1) g2=7; else g2=9;</pre>
    <vob file="@TITLE@" chapters="0,1,2"/>
    <post>g4=g2+g0; call vmgm menu 1;</post>
   </pgc>
   <pgc pause="2">
    <vob file="@TITLE@" chapters="0" pause="3"/>
    <post>call vmgm menu 1;</post>
   </pgc>
  </titles>
 </titleset>)";
}

void CopyVolume(const std::string& volume, const std::string& dest)
{
    // The contents of volume go directly into dest. Files there with the same name are replaced,
    // others stay.
    fs::create_directories(dest);
    fs::copy(volume, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

namespace {

// A file that can't be opened gives an empty string, which DamagedIfos catches by its size check.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a big-endian number, as IFO files store them: bytes 01 02 give 0x0102 = 258. Places past
// the end count as 0, so a bad offset never reads outside the string.
uint32_t Get(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | (at + i < b.size() ? uint8_t(b[at + i]) : 0);
    return v;
}

// Takes the string by value and returns the changed copy, so the caller's good bytes stay as they
// are for the next case. Bytes past the end are dropped and the size never changes. 0xFFFFFF over
// 4 bytes is written as 00 FF FF FF.
std::string Put(std::string b, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes && at + i < b.size(); ++i)
        b[at + i] = char(value >> (8 * (bytes - 1 - i)));
    return b;
}

struct TTable {
    const char* Name;
    size_t Pointer;    // where the IFO header gives the table's sector
    bool HasPgcs;      // a PGC table (PGCIT), or a table of language units of PGC tables (PGCI_UT)
    // Read only where HasPgcs is set: true means one more offset has to be followed, from the
    // table to its first unit, before the PGC table is reached.
    bool Units;
};

// The offsets of a PGC's parts (command table, program map, cell playback, cell positions) and
// its counts of programs and cells.
void DamagePgc(std::vector<TDamagedIfo>& out, const std::string& file, const std::string& bytes, size_t pgc,
               const std::string& name)
{
    // 0xEC is the end of the last offset field, two bytes at 0xEA. A PGC whose header doesn't fit
    // in the file gets no cases.
    if (pgc + 0xEC > bytes.size())
        return;
    out.push_back({name + " programs huge", file, Put(bytes, pgc + 2, 0xFF, 1)});
    out.push_back({name + " cells huge", file, Put(bytes, pgc + 3, 0xFF, 1)});
    for (const auto& [part, at] : {std::pair{"command table", 0xE4}, {"program map", 0xE6}, {"cell playback", 0xE8},
                                   {"cell position", 0xEA}}) {
        // These offsets count from the start of the PGC, so 0xFFFF points far beyond it and 1
        // points back into its own header.
        out.push_back({name + " " + part + " past the end", file, Put(bytes, pgc + at, 0xFFFF, 2)});
        out.push_back({name + " " + part + " at 1", file, Put(bytes, pgc + at, 1, 2)});
    }
    const uint32_t commands = Get(bytes, pgc + 0xE4, 2);
    // Offset 0 means the PGC has no command table; writing at it would hit the PGC's header
    // instead.
    if (commands != 0) {
        out.push_back({name + " pre commands huge", file, Put(bytes, pgc + commands, 0xFFFF, 2)});
        out.push_back({name + " cell commands huge", file, Put(bytes, pgc + commands + 4, 0xFFFF, 2)});
        out.push_back({name + " command table end huge", file, Put(bytes, pgc + commands + 6, 0xFFFF, 2)});
    }
}

// Adds the cases for one IFO file: wrong sizes in the header, then each table's pointer and
// contents, then cuts and flipped bits. The generator is passed by reference and moves on, so
// adding a random draw here changes the random cases that follow it.
void DamageFile(std::vector<TDamagedIfo>& out, const std::string& file, const std::string& bytes,
                const std::vector<TTable>& tables, std::mt19937& random)
{
    const uint32_t sectors = uint32_t(bytes.size() / 2048);
    out.push_back({"last byte huge", file, Put(bytes, 0x80, 0xFFFFFFFF, 4)});
    out.push_back({"last sector huge", file, Put(bytes, 0x1C, 0xFFFFFFFF, 4)});
    out.push_back({"last byte at 0", file, Put(bytes, 0x80, 0, 4)});
    for (const TTable& t : tables) {
        const std::string name = std::string(t.Name) + " ";
        const uint32_t sector = Get(bytes, t.Pointer, 4);
        // Sectors run from 0 to sectors - 1. In a file of 10 the pointer becomes 13, just outside,
        // while the next case is as far out as 32 bits allow.
        out.push_back({name + "past the end", file, Put(bytes, t.Pointer, sectors + 3, 4)});
        out.push_back({name + "far past the end", file, Put(bytes, t.Pointer, 0xFFFFFFFF, 4)});
        out.push_back({name + "on the header", file, Put(bytes, t.Pointer, 0, 4)});
        // A table that is absent (sector 0) or already outside the file has no contents to damage,
        // but its pointer cases above still count.
        if (sector == 0 || sector >= sectors)
            continue;
        const size_t at = size_t(sector) * 2048;
        out.push_back({name + "count huge", file, Put(bytes, at, 0xFFFF, 2)});
        out.push_back({name + "count 0", file, Put(bytes, at, 0, 2)});
        out.push_back({name + "last byte huge", file, Put(bytes, at + 4, 0xFFFFFFFF, 4)});
        out.push_back({name + "last byte short", file, Put(bytes, at + 4, 8, 4)});
        out.push_back({name + "first entry past the end", file, Put(bytes, at + 12, 0xFFFFFF, 4)});
        out.push_back({name + "first entry on the table", file, Put(bytes, at + 12, 0, 4)});
        // The table now seems to start in the last sector, so at most that sector's bytes are left
        // for whatever length it claims.
        out.push_back({name + "table of the last sector cut", file, Put(bytes, t.Pointer, sectors - 1, 4)});
        if (t.HasPgcs) {
            size_t pgcTable = at;
            // The unit's offset counts from the start of the table, and the PGC table inside the
            // unit counts its own offsets from the unit.
            if (t.Units)
                pgcTable = at + Get(bytes, at + 12, 4);
            if (t.Units) {
                out.push_back({name + "unit PGC count huge", file, Put(bytes, pgcTable, 0xFFFF, 2)});
                out.push_back({name + "unit first PGC past the end", file, Put(bytes, pgcTable + 12, 0xFFFFFF, 4)});
            }
            DamagePgc(out, file, bytes, pgcTable + Get(bytes, pgcTable + 12, 4), name + "first PGC");
        }
        // A few bytes flipped inside the table.
        for (int i = 0; i < 12; ++i) {
            std::string b = bytes;
            // Flips stay in the table's first 512 bytes, or up to the end of the file. As sector
            // is below sectors, end is above at and the remainder is never taken by zero.
            const size_t end = std::min(bytes.size(), at + 512);
            for (int k = 0; k < 3; ++k)
                b[at + random() % (end - at)] ^= char(1 << (random() % 8));
            out.push_back({name + "bits flipped " + std::to_string(i), file, b});
        }
    }
    // Cut short: at every sector boundary and inside the header and each sector.
    for (size_t size = 0; size < bytes.size(); size += 512)
        out.push_back({"cut at " + std::to_string(size), file, bytes.substr(0, size)});
    for (int i = 0; i < 24; ++i) {
        // The remainder keeps size below the full length, so these cuts always lose something. It
        // needs a non-empty file, which DamagedIfos has checked.
        const size_t size = random() % bytes.size();
        out.push_back({"cut at " + std::to_string(size), file, bytes.substr(0, size)});
    }
    // Bits flipped anywhere.
    for (int i = 0; i < 60; ++i) {
        std::string b = bytes;
        const int flips = 1 + int(random() % 8);
        for (int k = 0; k < flips; ++k)
            b[random() % b.size()] ^= char(1 << (random() % 8));
        out.push_back({"bits flipped anywhere " + std::to_string(i), file, b});
    }
}

} // namespace

std::vector<TDamagedIfo> DamagedIfos(const std::string& volume)
{
    std::vector<TDamagedIfo> out;
    // The fixed seed gives the same cases in the same order for the same volume, so a failing name
    // can be run again.
    std::mt19937 random(20270102);
    const std::string vmg = FileText(volume + "/VIDEO_TS/VIDEO_TS.IFO");
    const std::string vts = FileText(volume + "/VIDEO_TS/VTS_01_0.IFO");
    // Header fields up to 0x254 are changed below, so both files need at least their first whole
    // sector.
    if (vmg.size() < 2048 || vts.size() < 2048)
        throw std::runtime_error("no IFO files in " + volume);
    DamageFile(out, "VIDEO_TS", vmg,
               {{"TT_SRPT", 0xC4, false, false}, {"VMGM_PGCI_UT", 0xC8, true, true}, {"PTL_MAIT", 0xCC, false, false},
                {"VTS_ATRT", 0xD0, false, false}, {"TXTDT_MGI", 0xD4, false, false}, {"VMGM_C_ADT", 0xD8, false, false},
                {"VMGM_VOBU_ADMAP", 0xDC, false, false}},
               random);
    // The first play PGC is found by its byte offset, not a sector.
    const uint32_t fp = Get(vmg, 0x84, 4);
    // The offset 16 bytes before the end is inside the file, but the PGC's header would run out of
    // it; 0 and 1 point into the file's own header.
    for (uint32_t offset : {uint32_t(vmg.size() + 100), 0xFFFFFFFFu, uint32_t(vmg.size() - 16), 0u, 1u})
        out.push_back({"FP_PGC at " + std::to_string(offset), "VIDEO_TS", Put(vmg, 0x84, offset, 4)});
    if (fp != 0)
        DamagePgc(out, "VIDEO_TS", vmg, fp, "FP_PGC");
    out.push_back({"title sets huge", "VIDEO_TS", Put(vmg, 0x3E, 0xFFFF, 2)});
    out.push_back({"title sets 0", "VIDEO_TS", Put(vmg, 0x3E, 0, 2)});
    // The pointer is in sectors of 2048 bytes. Title 1's entry follows the table's 8-byte header,
    // which is why the three places below are written as 8 plus the offset in the entry.
    const uint32_t ttSrpt = Get(vmg, 0xC4, 4) * 2048;
    out.push_back({"TT_SRPT title set of title 1 huge", "VIDEO_TS", Put(vmg, ttSrpt + 8 + 6, 0xFF, 1)});
    out.push_back({"TT_SRPT parts of title 1 huge", "VIDEO_TS", Put(vmg, ttSrpt + 8 + 2, 0xFFFF, 2)});
    out.push_back({"TT_SRPT title set sector huge", "VIDEO_TS", Put(vmg, ttSrpt + 8 + 8, 0xFFFFFFFF, 4)});
    DamageFile(out, "VTS_01_0", vts,
               {{"VTS_PTT_SRPT", 0xC8, false, false}, {"VTS_PGCIT", 0xCC, true, false}, {"VTSM_PGCI_UT", 0xD0, true, true},
                {"VTS_TMAPT", 0xD4, false, false}, {"VTSM_C_ADT", 0xD8, false, false}, {"VTSM_VOBU_ADMAP", 0xDC, false, false},
                {"VTS_C_ADT", 0xE0, false, false}, {"VTS_VOBU_ADMAP", 0xE4, false, false}},
               random);
    out.push_back({"audio streams huge", "VTS_01_0", Put(vts, 0x202, 0xFFFF, 2)});
    out.push_back({"sub-picture streams huge", "VTS_01_0", Put(vts, 0x254, 0xFFFF, 2)});
    const uint32_t ptt = Get(vts, 0xC8, 4) * 2048;
    out.push_back({"VTS_PTT_SRPT title 1 past the end", "VTS_01_0", Put(vts, ptt + 8, 0xFFFFFF, 4)});
    out.push_back({"VTS_PTT_SRPT title 1 on the table", "VTS_01_0", Put(vts, ptt + 8, 0, 4)});
    // Follows title 1's offset, which counts from the table, to its first part and damages the PGC
    // number there.
    out.push_back({"VTS_PTT_SRPT part 1 PGC huge", "VTS_01_0", Put(vts, ptt + Get(vts, ptt + 8, 4), 0xFFFF, 2)});
    // Done last so both files' cases get it in one place. A cut then reads "VTS_01_0.IFO cut at
    // 512", which tells it from the same cut in the other file.
    for (auto& d : out)
        d.Name = d.File + ".IFO " + d.Name;
    return out;
}

// With ifoOnly the .BUP backup stays good, so a reader has something to fall back on; without it
// both copies carry the same damage. The old file is truncated first, as a cut case is shorter
// than it.
void WriteDamage(const std::string& copy, const TDamagedIfo& damage, bool ifoOnly)
{
    for (const char* ext : {".IFO", ".BUP"})
        if (!ifoOnly || ext[1] == 'I')
            std::ofstream(copy + "/VIDEO_TS/" + damage.File + ext, std::ios::binary | std::ios::trunc) << damage.Bytes;
}

// Puts back just the four files that WriteDamage can overwrite with cases from DamagedIfos, so one
// copy of a volume serves many cases without its video being copied again.
void RestoreIfos(const std::string& copy, const std::string& volume)
{
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP"})
        fs::copy_file(volume + "/VIDEO_TS/" + name, copy + "/VIDEO_TS/" + name, fs::copy_options::overwrite_existing);
}

} // namespace fwtest
