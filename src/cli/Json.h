#pragma once
// The --json output of the commands, built on nlohmann::json with the keys in the order added.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fw::cli {

// Builds one object or array; values are added in order. Keys are given inside objects and null
// inside arrays.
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
    // Whole numbers print without a fraction; infinities and NaN as null.
    TJsonWriter& Value(const char* key, double v);
    TJsonWriter& Value(const char* key, bool v);
    TJsonWriter& Null(const char* key);
    // The document on one line; bytes that are not UTF-8 (8-bit file names) become U+FFFD.
    std::string Text() const;

private:
    using TJson = nlohmann::ordered_json;
    TJsonWriter& Add(const char* key, TJson value);
    TJson Root;
    std::vector<TJson*> Open;   // the containers being filled, innermost last
};

} // namespace fw::cli
