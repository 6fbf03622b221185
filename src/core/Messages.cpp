/*
 * Looks up message texts in a parsed language file held in memory and fills their placeholders.
 * Choosing a file parses it and swaps in a shared pointer. A lookup copies that pointer under the
 * mutex and reads without the lock, so a switch on another thread cannot destroy the texts it is
 * using. The fill-in functions make one pass over the text and keep no state.
 */
#include "core/Messages.h"

#include <memory>
#include <mutex>

#include "core/IniFile.h"

namespace fw {

namespace {

std::mutex LanguageMutex;
std::string LanguageFile;
// The file as read when it was chosen; lookups on any thread share it.
std::shared_ptr<const TIniFile> LanguageTexts;

} // namespace

std::shared_ptr<const TIniFile> CurrentLanguageTexts()
{
    std::lock_guard<std::mutex> lock(LanguageMutex);
    return LanguageTexts;
}

void SetCurrentLanguageFile(const std::string& fileName)
{
    // Parsed before the lock is taken, so lookups on other threads do not wait for the disk.
    auto texts = fileName.empty() ? nullptr : std::make_shared<const TIniFile>(fileName);
    std::lock_guard<std::mutex> lock(LanguageMutex);
    LanguageFile = fileName;
    LanguageTexts = std::move(texts);
}

std::string CurrentLanguageFile()
{
    std::lock_guard<std::mutex> lock(LanguageMutex);
    return LanguageFile;
}

std::string MessageText(const std::string& key, const std::string& defaultText)
{
    const auto texts = CurrentLanguageTexts();
    return texts ? texts->ReadString("Messages", key, defaultText) : defaultText;
}

std::string MessageFormat(const std::string& key, const std::string& arg, const std::string& defaultFormat)
{
    const std::string format = MessageText(key, defaultFormat);
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // The inserted text is not scanned again, so a "%s" inside arg stays as it is.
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
        // Once the numbers run out, "%d" is copied unchanged: "%d of %d" with {3} gives "3 of %d".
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
