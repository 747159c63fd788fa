// Writing a file safely: into a temporary file beside the target, flushed to disk, then
// renamed over the target. An existing target keeps its mode and owner; a new one is 0600.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace bontaro::xmldata {

class SafeFileWriter : public pugi::xml_writer {
 public:
  // Creates the temporary file; raises AutomationError (76 path not found, 70 permission
  // denied, 75 otherwise) when it cannot.
  explicit SafeFileWriter(std::string target);
  // Removes the temporary file unless Commit succeeded.
  ~SafeFileWriter() override;
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Buffered; a failed write is raised by Commit.
  void write(const void* data, size_t size) override;
  // Flushes, syncs, gives the file the target's mode and owner, renames it over the target
  // and syncs the folder. Raises 57 (or 61 for a full disk) on failure.
  void Commit();

 private:
  void Flush();
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
  std::string buffer_;
  bool committed_ = false;
};

}  // namespace bontaro::xmldata
