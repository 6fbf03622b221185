// libFuzzer target (scripts/fuzz.sh): INI files (settings) and language files. The input is read
// as an INI file, looked up, changed and written back (the written file must read back with the
// change); then it serves as the language file of the message lookups.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"

using fwfuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fwfuzz::PathOf("in.ini");
    fwfuzz::WriteBytes(name, data, size);
    {
        fw::TIniFile ini(name);
        for (const char* section : {"Messages", "Settings", "Options", ""}) {
            (void)ini.SectionExists(section);
            int looked = 0; // each lookup reads the lines again: a few keys are enough
            for (const auto& key : ini.ReadSection(section)) {
                if (++looked > 32)
                    break;
                (void)ini.ReadString(section, key, "-");
                (void)ini.ReadInteger(section, key, 7);
                (void)ini.ReadBool(section, key, true);
            }
        }
        ini.WriteString("Settings", "Fuzz", "value");
        ini.WriteInteger("Messages", "DM1", 12);
        ini.DeleteKey("Options", "x");
        if (ini.UpdateFile()) {
            fw::TIniFile again(name);
            Check(again.ReadString("Settings", "Fuzz", "") == "value", "a written value reads back");
            Check(again.ReadInteger("Messages", "DM1", 0) == 12, "a written number reads back");
        }
    }
    fwfuzz::WriteBytes(name, data, size);
    fw::SetCurrentLanguageFile(name);
    (void)fw::MessageText("DM1", "De-Multiplexing");
    (void)fw::MessageFormat("DM17", "x.mpg", "%s is not a Program Stream File");
    (void)fw::FormatNumbers(fw::MessageText("DM16", "%d of %d files demultiplexed."), {2, 3});
    (void)fw::Msg("DM2");
    fw::SetCurrentLanguageFile("");
    return 0;
}
