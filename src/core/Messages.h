#pragma once
// Every user-visible text is fetched by a short key from the "Messages" section of the current
// language file, with the default text of the call as the fallback. The file is read once, when
// it is chosen; a switch of language (or choosing the same file again after it was edited) takes
// effect at the next lookup.

#include <initializer_list>
#include <memory>
#include <string>

namespace fw {

// The language file lookups read; empty means none (every text is its default).
void SetCurrentLanguageFile(const std::string& fileName);
std::string CurrentLanguageFile();
class TIniFile;
// The current language file as read when it was chosen; null when there is none.
std::shared_ptr<const TIniFile> CurrentLanguageTexts();

// The stored value of key, or defaultText when the file, section or key is missing.
// A key present with an empty value gives "".
std::string MessageText(const std::string& key, const std::string& defaultText);

// MessageText(key, defaultFormat) with every "%s" replaced by arg.
std::string MessageFormat(const std::string& key, const std::string& arg, const std::string& defaultFormat);

// Replaces each "%d" of text, in order, by the numbers given (for the texts callers format).
std::string FormatNumbers(const std::string& text, std::initializer_list<long long> numbers);

} // namespace fw
