#pragma once
// One demultiplexing pass over a transport stream, and the reading of its program tables.
// Internal to the library; the exports in DeMux.cpp wrap it.

#include <cstdint>

#include "demux/DeMux.h"

namespace demux {

int32_t ProbeTransport(const char* inputName, DeMuxTsInfo& info);

int32_t RunTransportPass(const char* inputName, const char* outputBase, const DeMuxTsOptions& options,
                         DeMuxTsInfo& info, DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context);

// The two-letter ISO 639-1 code of a three-letter ISO 639-2 code where there is one in the
// table of broadcast languages; else the code as it stands.
void ShortLanguage(const char* code3, char* out4);

} // namespace demux
