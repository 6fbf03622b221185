#pragma once
// The file system steps every reader and writer of user files shares: opening only regular files
// for reading (never waiting on a FIFO), and writing an output under a temporary name beside it
// that is renamed to the final name only when complete.

#include <cstddef>
#include <string>

namespace fw {

// A handle on name for reading, or -1 with errno set: EISDIR for a folder, EINVAL for a FIFO,
// device, socket or the like (a FIFO is never waited on). sizeOut, when given, gets the size.
int OpenRegularForReading(const std::string& name, long long* sizeOut = nullptr);

// Reads up to n bytes from fd, going on after short reads until n bytes or the end of the file.
// The count read, or -1 with errno set when a read failed.
long long ReadFully(int fd, void* data, size_t n);

// Creates a new, empty, hidden file in the folder of finalName, named after it and this process
// (".NAME.PID-XXXXXX.part"), and returns its handle (-1 with errno set on failure; EISDIR when
// finalName is a folder). The file is created exclusively, so no link is followed and nothing
// existing is touched; it takes the permissions of the regular file it is to replace, and stays
// locked (flock) while the handle is open. tempName gets its name. Temporaries of finalName left
// by writers that are gone are removed first (see RemoveStaleTemporaries).
int CreateTemporaryBeside(const std::string& finalName, std::string& tempName);

// Removes the temporary files of finalName that a killed writer left beside it: ours
// (".NAME.PID-XXXXXX.part"), the demultiplexer's ("NAME.part-PID-XXXXXX") and the partial files
// (".NAME.partial-PID"), each only when the process PID is gone and no one holds a lock on it, so
// a live writer's file is never touched.
void RemoveStaleTemporaries(const std::string& finalName);

// Flushes fd to the disk, closes it and renames tempName to finalName (a link at finalName is
// replaced, not followed). On any failure the temporary file is removed, finalName is left as it
// was, and the result is false with errno set. fd is closed in every case.
bool PublishTemporary(int fd, const std::string& tempName, const std::string& finalName);

// Removes a temporary file made by CreateTemporaryBeside that will not be published.
void RemoveTemporary(const std::string& tempName);

// A file or folder that SIGINT, SIGTERM and SIGHUP remove (see RemoveTemporariesOnSignals) until
// it is forgotten again: for temporaries made otherwise than by CreateTemporaryBeside. Folders are
// removed after the files, and only when empty.
void RemoveOnSignal(const std::string& name);
void ForgetOnSignal(const std::string& name);

// A child process that SIGINT, SIGTERM and SIGHUP stop first (SIGTERM, SIGKILL when it has not
// ended after a few seconds), so that it removes its own temporaries before ours go.
void StopChildOnSignal(int pid);
void ForgetChildOnSignal(int pid);

// A procedure the signal handler calls as well (async-signal-safe, for the temporaries a library
// keeps itself). At most a few.
void CallOnSignal(void (*procedure)());

// From now on SIGINT, SIGTERM and SIGHUP first remove every temporary file not yet published or
// removed, then end the process as the signal would have. For programs, not for libraries.
void RemoveTemporariesOnSignals();

// Why a file could not be written, for a message: "the disk is full" for ENOSPC, and so on.
std::string WriteFailureReason(int error);

// Writes size bytes as the whole new content of fileName through a temporary file. False with
// errno set when anything failed; the old file is then untouched.
bool WriteFileReplacing(const std::string& fileName, const void* data, size_t size);

} // namespace fw
