// libFuzzer target (scripts/fuzz.sh): settings files and their start-up check. The input is read
// as the settings file and checked against a folder with English.lng and Dutch.lng; the settings
// read must save and read back as the same values (the other sections, such as the translator
// switch, kept), and factory settings must always pass the check.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "app/Settings.h"

using fwfuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    if (fwfuzz::SeedFolder()) {
        fw::TSettings defaults;
        defaults.Save(fwfuzz::PathOf("seed.ini"));
        fwfuzz::WriteSeedBytes("defaults.ini", fwfuzz::ReadBytes(fwfuzz::PathOf("seed.ini")));
        fwfuzz::WriteSeedBytes("dutch.ini", "[Settings]\r\nInterfaceLanguageSelector.Text=Dutch\r\n"
                                            "FixedFrameRateIndicator.ItemIndex=7\r\nImageFilter.ItemIndex=5\r\n"
                                            "[Settings.InterfaceLanguageSelector.Items]\r\nCount=2\r\n"
                                            "Item0=English\r\nItem1=Dutch\r\n[Developers]\r\nTranslator=1\r\n");
        std::exit(0);
    }
    for (const char* language : {"English.lng", "Dutch.lng"})
        fwfuzz::WriteBytes(fwfuzz::PathOf(language), reinterpret_cast<const uint8_t*>("[Messages]\r\n"), 12);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fwfuzz::PathOf("Framewright.ini");
    fwfuzz::WriteBytes(name, data, size);
    fw::TSettings settings;
    const fw::TSettingsFileState state = settings.Load(name);
    (void)settings.PassesCheck(fwfuzz::Folder());
    (void)settings.Integer("ImageFilter.ItemIndex");
    (void)settings.Bool("UseDirectShowAudio.Checked");
    if (state == fw::TSettingsFileState::Read && settings.Save(name)) {
        fw::TSettings again;
        Check(again.Load(name) == fw::TSettingsFileState::Read, "saved settings read again");
        for (const fw::TSettingDef& d : fw::TSettings::Definitions())
            Check(again.Value(d.Key) == settings.Value(d.Key), "saved settings read back the same values");
        Check(again.Languages == settings.Languages, "saved settings read back the same language list");
        Check(again.TranslatorShown == settings.TranslatorShown, "saving keeps the translator switch");
        Check(again.PassesCheck(fwfuzz::Folder()) == settings.PassesCheck(fwfuzz::Folder()),
              "saved settings pass the check as they did");
    }
    settings.ApplyFactorySettings();
    Check(settings.PassesCheck(fwfuzz::Folder()), "factory settings pass the check");
    return 0;
}
