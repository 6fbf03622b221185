#include "core/Messages.h"

#include <mutex>

#include "core/IniFile.h"

namespace fw {

namespace {

std::mutex LanguageMutex;
std::string LanguageFile;

} // namespace

void SetCurrentLanguageFile(const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(LanguageMutex);
    LanguageFile = fileName;
}

std::string CurrentLanguageFile()
{
    std::lock_guard<std::mutex> lock(LanguageMutex);
    return LanguageFile;
}

std::string MessageText(const std::string& key, const std::string& defaultText)
{
    const std::string file = CurrentLanguageFile();
    if (file.empty())
        return defaultText;
    return TIniFile(file).ReadString("Messages", key, defaultText);
}

std::string MessageFormat(const std::string& key, const std::string& arg, const std::string& defaultFormat)
{
    const std::string format = MessageText(key, defaultFormat);
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            out += arg;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string FormatNumbers(const std::string& text, std::initializer_list<long long> numbers)
{
    std::string out;
    auto next = numbers.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && next != numbers.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace fw
