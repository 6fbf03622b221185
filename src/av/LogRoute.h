#pragma once
// libav writes its warnings ("[mpeg2video @ 0x...] ac-tex damaged at 3 7") on standard error
// unless a program says otherwise. Every user of src/av routes them instead: each message becomes
// one line handed to a sink, and nothing reaches a terminal.

namespace fw::av {

// Receives one line, without its line end; called on whichever thread libav warned on.
using TLogSink = void (*)(const char* line);

// Installs the routing (again) and sets where warnings and errors go (null: dropped); debug
// chatter is dropped. libav keeps one callback per process, so the last sink set takes all.
void RouteLog(TLogSink sink);

} // namespace fw::av
