#pragma once
// Where the ring files and the per-application files live: a folder of this
// user's own, so that two users running the program at the same time never
// share a ring (each would hear the other's sound). The driver creates the
// folder and the files; the program finds the folder the same way and only
// opens what is there. Both deliverables include this header.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace pelorin::ring {

inline constexpr const char* kOutputRingName = "pelorin_audio.shm";
inline constexpr const char* kMicRingName = "pelorin_mic.shm";
inline constexpr const char* kClientFileName = "pelorin_clients.bin";
inline constexpr const char* kVolumeFileName = "pelorin_volumes.bin";

// This user's folder: "pelorin" in the session's runtime folder
// ($XDG_RUNTIME_DIR, private to the user by the session's own rules) when
// that names a folder of this user's, else "/tmp/pelorin-<uid>" (no
// session, or one inherited from another user, as after `su`).
inline std::string userFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info{};
  if (runtime && runtime[0] == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == ::geteuid())
    return std::string(runtime) + "/pelorin";
  return "/tmp/pelorin-" + std::to_string(::geteuid());
}

// The folder of the ring and client files: $PELORIN_RING_DIR when set (a
// folder the caller prepared, taken as it is: tests keep apart with it),
// else userFolder().
inline std::string ringFolder() {
  const char* dir = std::getenv("PELORIN_RING_DIR");
  if (dir && *dir) return dir;
  return userFolder();
}

inline std::string ringFilePath(const char* name) { return ringFolder() + "/" + name; }

// Why `folder` cannot hold this user's private files, or null when it can:
// it must be a folder itself (not a link to one), owned by this user, and
// open to nobody else (mode 0700).
inline const char* privateFolderProblem(const std::string& folder) {
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0) return errno == ENOENT ? "it does not exist" : "it cannot be looked at";
  if (!S_ISDIR(info.st_mode)) return "it is not a folder";
  if (info.st_uid != ::geteuid()) return "it belongs to another user";
  if ((info.st_mode & 07777) != 0700) return "its mode is not 0700";
  return nullptr;
}

// Creates `folder` (mode 0700; its parent must exist) when nothing is there,
// then checks it as privateFolderProblem() does. A folder that fails the
// check is left as it is.
inline const char* makePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The creation mask may have narrowed the mode; it cannot have widened it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      ::fchmod(fd, 0700);
      ::close(fd);
    }
  } else if (errno != EEXIST) {
    return "it cannot be created";
  }
  return privateFolderProblem(folder);
}

}  // namespace pelorin::ring
