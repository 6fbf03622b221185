/*
 * Builds small DVD volumes for the tests with external tools and keeps the results in the fixture
 * folder for reuse. BuildVolume fills the video placeholders of a script by calling the three
 * video functions, wraps the script for dvdauthor and returns the finished folder. The menu video
 * and the volumes are first written under a name with the process number and renamed when
 * complete, so tests running at the same time do not pick up a half-written result. A failing tool
 * ends in a std::runtime_error with its output.
 */
#include "DvdVolumes.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace fwtest {

std::string TitleVideo()
{
    // Twelve frames at 25 per second make a GOP of 0.48 s, so chapters placed at 0, 1 and 2
    // seconds have a GOP start close by.
    return MakeFixture("dvd-title-3s.mpg",
                       "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-t 3 -target pal-dvd -g 12 -aspect 4:3");
}

std::string NtscTitleVideo()
{
    return MakeFixture("dvd-title-ntsc-3s.mpg",
                       "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-t 3 -target ntsc-dvd -g 15 -aspect 16:9");
}

std::string MenuWithButtons()
{
    const fs::path target = fs::path(FixtureDir()) / "dvd-menu-buttons.mpg";
    if (fs::exists(target))
        return target.string();
    const std::string plain = MakeFixture(
        "dvd-menu-plain.mpg", "-f lavfi -i color=c=blue:size=720x576:rate=25 -f lavfi -i anullsrc=r=48000:cl=stereo "
                              "-t 1 -target pal-dvd -aspect 4:3");
    TTempDir dir;
    const std::string png = dir.Path("hl.png");
    int status = 0;
    // The corners of both boxes must match the button rectangles in the XML below, or the
    // highlight would not lie on the buttons.
    const std::string err = Run("convert -size 720x576 xc:transparent -fill red -draw 'rectangle 100,100 300,150' "
                                "-draw 'rectangle 100,200 300,250' -type Palette " + Quote(png) + " 2>&1", &status);
    if (status != 0)
        throw std::runtime_error("convert failed: " + err);
    const std::string xml = dir.Path("spu.xml");
    std::ofstream(xml) << "<subpictures><stream><spu start=\"00:00:00.00\" force=\"yes\" highlight=\"" << png
                       << "\" select=\"" << png << "\">\n"
                       << "<button name=\"b1\" x0=\"100\" y0=\"100\" x1=\"300\" y1=\"150\" down=\"b2\"/>\n"
                       << "<button name=\"b2\" x0=\"100\" y0=\"200\" x1=\"300\" y1=\"250\" up=\"b1\"/>\n"
                       << "</spu></stream></subpictures>\n";
    const std::string partial = target.string() + ".partial-" + std::to_string(getpid());
    // The video goes to standard output, so messages go to a log that is read only on failure.
    const std::string out = Run("spumux -v 0 " + Quote(xml) + " < " + Quote(plain) + " > " + Quote(partial) + " 2> " + Quote(dir.Path("spumux.log")), &status);
    if (status != 0) {
        fs::remove(partial);
        throw std::runtime_error("spumux failed: " + Run("cat " + Quote(dir.Path("spumux.log"))));
    }
    // Renaming a file replaces an existing target in one step, so it does no harm if another test
    // finished first.
    fs::rename(partial, target);
    return target.string();
}

std::string BuildVolume(const std::string& name, const std::string& body)
{
    const fs::path target = fs::path(FixtureDir()) / ("dvd-" + name);
    // The name alone decides on reuse: after a change to body the old volume is returned until its
    // folder is deleted or the name changes.
    if (fs::exists(target / "VIDEO_TS" / "VIDEO_TS.IFO"))
        return target.string();
    std::string script = body;
    auto replace = [&](const std::string& key, const std::string& value) {
        // Searches from the start until the key is gone, so a value must not contain its own key
        // or the loop would not end.
        for (size_t at; (at = script.find(key)) != std::string::npos;)
            script.replace(at, key.size(), value);
    };
    if (script.find("@MENU@") != std::string::npos)
        replace("@MENU@", MenuWithButtons());
    if (script.find("@TITLE@") != std::string::npos)
        replace("@TITLE@", TitleVideo());
    if (script.find("@NTSC@") != std::string::npos)
        replace("@NTSC@", NtscTitleVideo());
    const fs::path partial = target.string() + ".partial-" + std::to_string(getpid());
    fs::remove_all(partial);
    const std::string xml = partial.string() + ".xml";
    std::ofstream(xml) << "<dvdauthor dest=\"" << partial.string() << "\" jumppad=\"0\">\n" << script << "\n</dvdauthor>\n";
    int status = 0;
    // The default format of parts that name none (the VMG of a volume without menus).
    const std::string format = body.find("@NTSC@") != std::string::npos ? "NTSC" : "PAL";
    // The format was looked up in body because script has lost its @NTSC@ marks by now.
    const std::string out = Run("VIDEO_FORMAT=" + format + " dvdauthor -x " + Quote(xml) + " 2>&1", &status);
    fs::remove(xml);
    // Exit status 0 is not enough, since the reuse check above looks for this very file.
    if (status != 0 || !fs::exists(partial / "VIDEO_TS" / "VIDEO_TS.IFO")) {
        fs::remove_all(partial);
        throw std::runtime_error("dvdauthor failed for " + name + ": " + out);
    }
    std::error_code ec;
    // Unlike a file, a folder cannot replace one that has content; the error code reports that
    // without an exception.
    fs::rename(partial, target, ec);
    if (ec)
        fs::remove_all(partial);   // another test built it meanwhile
    return target.string();
}

std::string MenuVolume()
{
    // With button 1 the registers go: g0 = 3, g3 = 1, g1 = 1, g2 = 7, g4 = 7 + 3 = 10, then g3 = 2
    // on the return to the menu. Tests check these numbers, so the commands cannot change alone.
    return BuildVolume("menus", R"(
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
 </titleset>)");
}

// Files in dest that the volume lacks are kept, hence the need for a fresh folder.
void CopyVolume(const std::string& volume, const std::string& dest)
{
    fs::create_directories(dest);
    fs::copy(volume, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace fwtest
