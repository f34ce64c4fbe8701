#pragma once
// Login items as XDG autostart entries: a desktop entry named after the
// program in $XDG_CONFIG_HOME/autostart starts it at the next login. The
// entry is read only when it is a regular file of at most kMaxEntryBytes
// (anything else counts as not registered and is left alone) and written
// through a link to the file it names.
#include <cstddef>
#include <filesystem>

#include "LoginItemService.h"

namespace pelorin::login {

class AutostartEntry final : public LoginItemService {
 public:
  static constexpr std::size_t kMaxEntryBytes = 64 << 10;

  // `program`: the absolute path written into the entry's Exec line.
  AutostartEntry(std::filesystem::path folder, std::filesystem::path program, std::string name = "pelorin");

  // $XDG_CONFIG_HOME (else ~/.config) / "autostart".
  static std::filesystem::path defaultFolder();
  // The running program's own executable (/proc/self/exe).
  static std::filesystem::path currentProgram();

  std::filesystem::path entryFile() const;

  // Enabled when our entry exists and is not hidden or switched off.
  Status status() const override;
  std::expected<void, std::string> registerItem() override;
  std::expected<void, std::string> unregisterItem() override;

  // The Exec value for `program`, quoted as desktop entries require; empty
  // when the path cannot be written into one (a line break in it).
  static std::string execValue(const std::filesystem::path& program);

 private:
  std::filesystem::path folder_;
  std::filesystem::path program_;
  std::string name_;
};

}  // namespace pelorin::login
