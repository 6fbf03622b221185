#pragma once
// A small JSON writer for the --json output of the commands.

#include <cstdint>
#include <string>

namespace fw::cli {

std::string JsonString(const std::string& s);

// Builds one object or array; values are added in order and commas placed automatically.
class TJsonWriter {
public:
    TJsonWriter& BeginObject(const char* key = nullptr);
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray(const char* key = nullptr);
    TJsonWriter& EndArray();
    TJsonWriter& Value(const char* key, const std::string& v);
    TJsonWriter& Value(const char* key, const char* v) { return Value(key, std::string(v)); }
    TJsonWriter& Value(const char* key, int64_t v);
    TJsonWriter& Value(const char* key, int v) { return Value(key, static_cast<int64_t>(v)); }
    TJsonWriter& Value(const char* key, uint32_t v) { return Value(key, static_cast<int64_t>(v)); }
    TJsonWriter& Value(const char* key, double v);
    TJsonWriter& Value(const char* key, bool v);
    TJsonWriter& Null(const char* key);
    const std::string& Text() const { return Out; }

private:
    void Key(const char* key);
    std::string Out;
    bool NeedComma = false;
};

} // namespace fw::cli
