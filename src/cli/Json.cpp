#include "cli/Json.h"

#include <cmath>
#include <cstdio>

namespace fw::cli {

std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

void TJsonWriter::Key(const char* key)
{
    if (NeedComma)
        Out += ',';
    if (key) {
        Out += JsonString(key);
        Out += ':';
    }
    NeedComma = true;
}

TJsonWriter& TJsonWriter::BeginObject(const char* key)
{
    Key(key);
    Out += '{';
    NeedComma = false;
    return *this;
}

TJsonWriter& TJsonWriter::EndObject()
{
    Out += '}';
    NeedComma = true;
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray(const char* key)
{
    Key(key);
    Out += '[';
    NeedComma = false;
    return *this;
}

TJsonWriter& TJsonWriter::EndArray()
{
    Out += ']';
    NeedComma = true;
    return *this;
}

TJsonWriter& TJsonWriter::Value(const char* key, const std::string& v)
{
    Key(key);
    Out += JsonString(v);
    return *this;
}

TJsonWriter& TJsonWriter::Value(const char* key, int64_t v)
{
    Key(key);
    Out += std::to_string(v);
    return *this;
}

TJsonWriter& TJsonWriter::Value(const char* key, double v)
{
    Key(key);
    if (!std::isfinite(v)) {
        Out += "null";
        return *this;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    Out += buf;
    return *this;
}

TJsonWriter& TJsonWriter::Value(const char* key, bool v)
{
    Key(key);
    Out += v ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null(const char* key)
{
    Key(key);
    Out += "null";
    return *this;
}

} // namespace fw::cli
