#pragma once
// Creation of the two shared-memory ring files. The driver creates and
// initialises both; the program only opens them.
#include <string>

namespace pelorin::driver {

// The output and microphone ring paths, in the folder RingFolder.h names:
// this user's own, or $PELORIN_RING_DIR when that is set (tests keep apart
// with it).
std::string outputRingPath();
std::string micRingPath();

// Creates (or reuses) and initialises both files, the output ring first, and
// publishes their mappings in gState; this user's folder is made first
// (mode 0700) and refused when it is not private to the user. A folder or a
// path that cannot be used leaves its mapping null and logs the creation
// error.
void createRingFiles();
// Creates again, mapped in place, a ring whose file was cut short: under the
// mapping (the I/O operations have served silence from zero pages since),
// at the path without a fault yet, or cut and grown again (a header of
// zeros). Not on the I/O thread: StartIO and the ring watcher call it.
void revalidateRingFiles();
// Whether the file under this mapping was cut short (real-time safe).
bool ringBroken(const void* mapping);
// Releases the mappings; only when no I/O can run any more (unload).
void unmapRingFiles();

}  // namespace pelorin::driver
