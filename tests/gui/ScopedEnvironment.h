#pragma once
// Environment variables set (or, with nullopt, removed) for the life of an object; the old
// values come back afterwards.

#include <QByteArray>
#include <map>
#include <optional>
#include <string>

namespace fwtest {

class TScopedEnvironment {
public:
    explicit TScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values)
    {
        for (const auto& [name, value] : values) {
            Saved[name] = qEnvironmentVariableIsSet(name.c_str()) ? std::optional<QByteArray>(qgetenv(name.c_str()))
                                                                  : std::nullopt;
            Set(name, value ? std::optional<QByteArray>(QByteArray::fromStdString(*value)) : std::nullopt);
        }
    }
    ~TScopedEnvironment()
    {
        for (const auto& [name, value] : Saved)
            Set(name, value);
    }

private:
    static void Set(const std::string& name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name.c_str(), *value);
        else
            qunsetenv(name.c_str());
    }
    std::map<std::string, std::optional<QByteArray>> Saved;
};

} // namespace fwtest
