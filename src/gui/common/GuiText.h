#pragma once
// Conversions between the layers' UTF-8 strings and Qt's, and the message catalogue as QString.

#include <QString>
#include <string>

#include "core/MessageCatalogue.h"

namespace fw {

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }
inline QString QMsg(const std::string& key, const std::string& place = "") { return Q(Msg(key, place)); }

} // namespace fw
