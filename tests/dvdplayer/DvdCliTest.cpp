/*
 * Runs the command-line program's dvd command on a small menu disc and judges it from outside, by
 * its exit status and the text it prints. A run is steered by a comma-separated list of presses,
 * and the tests search the output for fixed pieces of text, so wording and spacing are part of
 * what is checked. Status 0 means the run finished, 1 a failure with a message, and 2 a trace that
 * differs from a saved one. Tests that damage files do so on copies in a temporary folder, so the
 * volume from MenuVolume() stays usable for the others.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "DvdVolumes.h"
#include "TestSupport.h"

using namespace fwtest;

namespace {

TEST(DvdCli, PrintsEventsRegistersAndUserOperations)
{
    // Starts at a value no expectation accepts, so a status that was never set cannot pass for
    // success.
    int status = -1;
    const std::string out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press activate --registers 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // Each piece is searched for on its own, so their order is not checked. GPRM 4 ends at 10
    // because the title sets g2 to 7, copies it to g4 and then adds g0, which is 3.
    for (const char* expected : {"  domain first-play", "  domain vmg-menu", "  press activate", "  title 1 chapters 3",
                                 "  chapter 3", "GPRM-2 set to 0x0007   (7)", "end: waiting for input",
                                 "GPRM 4 GPRM4: 0x000a   (10)", "SPRM 4 Current Title Number: 1", "UOP mask: 0x00000000"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;

    // Standard error is not merged here, unlike in the run above. Moving down before activating
    // picks title 2 instead of title 1, and the --until event ends the run, which the JSON reports
    // as its end reason.
    const std::string json = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press down,activate --until still-on --json", &status);
    EXPECT_EQ(status, 0) << json;
    EXPECT_NE(json.find("\"end\":\"until\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"line\":\"title 2 chapters 1 length 0:00:03;00\""), std::string::npos) << json;
}

TEST(DvdCli, BadInputEndsWithAMessage)
{
    // Starts at 0 because the runs below must fail, so an unset status would show up.
    int status = 0;
    std::string out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press jump 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("unknown press \"jump\""), std::string::npos) << out;
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --until chapters:2 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("unknown event \"chapters:2\""), std::string::npos) << out;
    TTempDir dir;
    out = fwtest::Run(CliPath() + " dvd " + Quote(dir.Path("nothing")) + " 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("No DVD volume"), std::string::npos) << out;

    // A title VOB missing: the run stops there with the reason, and the status says so.
    CopyVolume(MenuVolume(), dir.Path("vol"));
    // Only the title's video goes; the IFO files stay, so the disc still opens and the failure
    // comes once the menu button leads to the title. The closing "end:" line is expected even
    // then.
    std::filesystem::remove(dir.Path("vol") + "/VIDEO_TS/VTS_01_1.VOB");
    out = fwtest::Run(CliPath() + " dvd " + Quote(dir.Path("vol")) + " --press activate 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("framewright-cli: VTS_01_1.VOB cannot be opened"), std::string::npos) << out;
    EXPECT_NE(out.find("end: stopped"), std::string::npos) << out;
}

TEST(DvdCli, DamagedIfosEndWithOneLineAndStatusOne)
{
    const std::string good = MenuVolume();
    TTempDir dir;
    const std::string volume = dir.Path("vol");
    CopyVolume(good, volume);
    // One copy serves all the damage cases: each is written, run and then undone by RestoreIfos,
    // so that no damage carries over into the next case.
    for (const TDamagedIfo& d : DamagedIfos(good)) {
        SCOPED_TRACE(d.Name);
        WriteDamage(volume, d);
        int status = -1;
        // The order of the redirections matters: standard error goes to the captured output first,
        // then standard output is dropped. The other way round would discard both.
        const std::string err = fwtest::Run(CliPath() + " dvd " + Quote(volume) + " --press activate,next,menu,activate 2>&1 >/dev/null", &status);
        // Some damage may leave the disc playable, so 0 and 1 are both accepted. Any other status,
        // such as one left by a crash, ends the test.
        ASSERT_TRUE(status == 0 || status == 1) << status << "\n" << err;
        if (status == 1) {
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the message opens with the program's name. With exactly one newline below, nothing
            // else may be printed beside it.
            EXPECT_EQ(err.rfind("framewright-cli: ", 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
        RestoreIfos(volume, good);
    }
}

TEST(DvdCli, AnImageWithACutIfoPlaysFromItsBackupOrEndsWithAMessage)
{
    // VIDEO_TS.IFO cut inside its title table made the reader fault; in an ISO image as in a
    // folder, the backup is then read on its own, and with both cut the run ends with a message.
    const std::string good = MenuVolume();
    TTempDir dir;
    // All three sizes end inside the file's second 2048-byte sector: 512, 1024 and 1536 bytes into
    // it.
    for (const uintmax_t size : {2560u, 3072u, 3584u}) {
        for (const bool backupToo : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (backupToo ? " with its backup" : " alone"));
            // Each case gets its own folder, such as vol-2560 or vol-2560-both, so a cut backup
            // never reaches a case that needs it whole.
            const std::string volume = dir.Path("vol-" + std::to_string(size) + (backupToo ? "-both" : ""));
            CopyVolume(good, volume);
            std::filesystem::resize_file(volume + "/VIDEO_TS/VIDEO_TS.IFO", size);
            if (backupToo)
                std::filesystem::resize_file(volume + "/VIDEO_TS/VIDEO_TS.BUP", size);
            // The image lies beside the folder, not in it, so it does not become part of its own
            // input.
            const std::string iso = volume + ".iso";
            int status = -1;
            const std::string made = fwtest::Run("genisoimage -quiet -dvd-video -o " + Quote(iso) + " " + Quote(volume) + " 2>&1", &status);
            // Without an image there is nothing to play, so the test stops here; it needs
            // genisoimage on the machine.
            ASSERT_EQ(status, 0) << made;
            const std::string out = fwtest::Run(CliPath() + " dvd " + Quote(iso) + " --press activate 2>&1", &status);
            if (backupToo) {
                EXPECT_EQ(status, 1) << out;
                EXPECT_NE(out.find("framewright-cli: VIDEO_TS.IFO of " + iso + " is damaged"), std::string::npos) << out;
            } else {
                EXPECT_EQ(status, 0) << out;
                EXPECT_NE(out.find("  title 1 chapters 3"), std::string::npos) << out;
            }
        }
    }
}

TEST(DvdCli, TracePrintsTheCommandsAndStopsAtBreaksWherePressesGoOn)
{
    int status = -1;
    std::string out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --trace --press activate 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // A trace line gives the place, the command and, for a changed register, its old and new
    // value. The newline in each text pins the end of the line, so nothing may follow the values.
    for (const char* expected : {"  fpc pre 1: g0 = 3;  -- g0 0 -> 3\n", "  vmgm menu 1 pre 1: g3 = g3 + 1;  -- g3 0 -> 1\n",
                                 "  titleset 1 title pgc 1 pre 2: g2 = 7;  -- g2 0 -> 7\n",
                                 "  titleset 1 title pgc 1 post 2: g4 = g4 + g0;  -- g4 7 -> 10\n",
                                 "  titleset 1 title pgc 1 post 3: call vmgm menu 1 resume 1;\n"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    // Without --trace no command is printed.
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press activate 2>&1", &status);
    EXPECT_EQ(out.find("g0 = 3;"), std::string::npos) << out;

    // A break ends the run there; presses after it step on, set a register and continue.
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --break write:g2 --press activate 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("  break breakpoint write:g2 at titleset 1 title pgc 1 pre 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("end: at a break (breakpoint write:g2 at titleset 1 title pgc 1 pre 2)"), std::string::npos) << out;
    // The register already holds 7 at the stop, so a write breakpoint halts after the command has
    // run, not before it.
    EXPECT_NE(out.find("GPRM 2 GPRM2: 0x0007   (7)"), std::string::npos) << out;
    // The first continue leaves the break at the menu, and activate runs into the write of g2.
    // After the step, g2 is set to 20 by hand, so the title's end commands give g4 = 20 + 3 = 23,
    // or 0x17. The return to the menu breaks again, which takes the last continue.
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) +
                          " --trace --break write:g2 --break pgc:vmgm --press continue,activate,step,set:g2=20,continue,continue 2>&1",
                      &status);
    EXPECT_EQ(status, 0) << out;
    for (const char* expected : {"  press step\n", "  break step at titleset 1 title pgc 1 pre 3\n",
                                 "  titleset 1 title pgc 1 pre 3: g2 = 20;  (set by hand)  -- g2 7 -> 20\n",
                                 "  break breakpoint pgc:vmgm at vmgm menu 1\n", "end: waiting for input",
                                 "GPRM 4 GPRM4: 0x0017   (23)"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;

    // A DVD player has 16 general registers, g0 to g15, so g99 names none. The message must also
    // list the accepted forms.
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --break write:g99 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("unknown breakpoint \"write:g99\""), std::string::npos) << out;
    EXPECT_NE(out.find("pgc[:DOMAIN][:N]"), std::string::npos) << out;
    out = fwtest::Run(CliPath() + " dvd --help", &status);
    EXPECT_NE(out.find("block[:KIND]"), std::string::npos) << out;
}

TEST(DvdCli, ComparesARunsTraceWithASavedOne)
{
    // The same disc but for one command of title 1's pre.
    std::string script = MenuVolumeScript();
    const std::string from = "g2=7;";
    // If the script no longer held this command, the replacement below would have no valid
    // position and there would be no changed disc to compare.
    ASSERT_NE(script.find(from), std::string::npos);
    script.replace(script.find(from), from.size(), "g2=8;");
    const std::string changed = BuildVolume("menus-g2-8", script);
    TTempDir dir;
    const std::string saved = dir.Path("menus.trace");
    int status = -1;
    std::string out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press activate --trace-out " + Quote(saved) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    const std::string text = fwtest::Run("cat " + Quote(saved));
    EXPECT_EQ(text.rfind("# framewright-cli dvd trace of ", 0), 0u) << text;
    // The press is recorded in the trace as well, directly before the button command it caused.
    EXPECT_NE(text.find("\npress activate\nvmgm menu 1 button 1: g15 = 1; jump pgc tail;  -- g15 0 -> 1\n"), std::string::npos) << text;

    // The same run again: the same trace.
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press activate --compare " + Quote(saved) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("trace: the same as " + saved), std::string::npos) << out;

    // The changed disc: the changed command and what it led to, nothing else.
    out = fwtest::Run(CliPath() + " dvd " + Quote(changed) + " --press activate --compare " + Quote(saved) + " 2>&1", &status);
    // A difference has its own status, so a script can tell it from a failed run.
    EXPECT_EQ(status, 2) << out;
    // Keeps only the text from the comparison on, so the run's own output cannot add to the counts
    // below.
    const std::string diff = out.substr(out.find("trace: differs from " + saved));
    // With g2 at 8, g4 becomes 8 and then 8 + 3 = 11. The call back to the menu is the same in
    // both runs and appears as an unmarked context line.
    for (const char* expected : {"- titleset 1 title pgc 1 pre 2: g2 = 7;  -- g2 0 -> 7\n",
                                 "+ titleset 1 title pgc 1 pre 2: g2 = 8;  -- g2 0 -> 8\n",
                                 "- titleset 1 title pgc 1 post 1: g4 = g2;  -- g4 0 -> 7\n",
                                 "+ titleset 1 title pgc 1 post 1: g4 = g2;  -- g4 0 -> 8\n",
                                 "+ titleset 1 title pgc 1 post 2: g4 = g4 + g0;  -- g4 8 -> 11\n",
                                 "  titleset 1 title pgc 1 post 3: call vmgm menu 1 resume 1;\n"})
        EXPECT_NE(diff.find(expected), std::string::npos) << expected << "\n" << diff;
    // The newline in the search text limits the count to marks at the start of a line, and moving
    // on by one keeps the same match from being found twice.
    size_t minus = 0, plus = 0;
    for (size_t at = 0; (at = diff.find("\n- ", at)) != std::string::npos; ++at)
        ++minus;
    for (size_t at = 0; (at = diff.find("\n+ ", at)) != std::string::npos; ++at)
        ++plus;
    // Three lines on each side: the changed command, the copy into g4 and the sum. More would mean
    // that the difference spread to unrelated commands.
    EXPECT_EQ(minus, 3u) << diff;
    EXPECT_EQ(plus, 3u) << diff;

    // A missing trace file and a trace that cannot be written are failures; nothing is left.
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --compare " + Quote(dir.Path("none.trace")) + " 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("cannot read the trace"), std::string::npos) << out;
    // A FIFO given by mistake is refused at once, not waited on.
    const std::string fifo = dir.Path("fifo.trace");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --compare " + Quote(fifo) + " 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("cannot read the trace " + fifo), std::string::npos) << out;
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --trace-out " + Quote(dir.Path("no/such/dir/a.trace")) + " 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("cannot write the trace"), std::string::npos) << out;
    // The missing parent folders must not be created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("no")));
}

} // namespace
