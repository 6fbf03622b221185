/*
 * Builds a JSON tree in memory and prints it in one go at the end. Add puts a value into the
 * innermost open container and pushes its address on the Open stack; scalars pop it again at once,
 * while objects and arrays stay there until their End call.
 */
#include "cli/Json.h"

#include <cmath>

namespace fw::cli {

TJsonWriter& TJsonWriter::Add(const char* key, TJson value)
{
    // With nothing open the value becomes the whole document, replacing an earlier one.
    if (Open.empty()) {
        Root = std::move(value);
        Open.push_back(&Root);
        return *this;
    }
    TJson& into = *Open.back();
    if (into.is_array()) {
        into.push_back(std::move(value));
        // This pointer holds because the parent gets no new elements while its child is open;
        // growing the parent could move its children.
        Open.push_back(&into.back());
    } else {
        TJson& slot = into[key ? key : ""];
        slot = std::move(value);
        Open.push_back(&slot);
    }
    return *this;
}

TJsonWriter& TJsonWriter::BeginObject(const char* key)
{
    return Add(key, TJson::object());
}

TJsonWriter& TJsonWriter::EndObject()
{
    // An End call with nothing open does nothing.
    if (!Open.empty())
        Open.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray(const char* key)
{
    return Add(key, TJson::array());
}

TJsonWriter& TJsonWriter::EndArray()
{
    return EndObject();
}

TJsonWriter& TJsonWriter::Value(const char* key, const std::string& v)
{
    Add(key, v);
    Open.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Value(const char* key, int64_t v)
{
    Add(key, v);
    Open.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Value(const char* key, double v)
{
    if (!std::isfinite(v))
        return Null(key);
    // 25.0 goes out as 25 and 29.97 stays a double; below 1e15 the cast to int64_t is exact.
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return Value(key, static_cast<int64_t>(v));
    Add(key, v);
    Open.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Value(const char* key, bool v)
{
    Add(key, v);
    Open.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Null(const char* key)
{
    Add(key, nullptr);
    Open.pop_back();
    return *this;
}

std::string TJsonWriter::Text() const
{
    return Root.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

} // namespace fw::cli
