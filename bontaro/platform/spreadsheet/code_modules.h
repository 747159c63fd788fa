// The code project of a workbook: modules of macro code added from a file or from a text and
// kept with the workbook for its lifetime. The application does not execute this code; macros
// that Run calls are the ones registered with the application (Application::RegisterMacro).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/runtime/object.h"

namespace bontaro::xl {

// Module kinds of VBComponents.Add.
inline constexpr int32_t vbext_ct_StdModule = 1;
inline constexpr int32_t vbext_ct_ClassModule = 2;

// Largest macro file AddFromFile reads.
inline constexpr int64_t kMaxCodeFileBytes = 16 << 20;

class CodeModule : public Object {
 public:
  // Appends the text of the file at `path` (53 when there is no such file, 1004 when it cannot
  // be read or exceeds kMaxCodeFileBytes).
  void AddFromFile(const std::string& path);
  // Appends `code`.
  void AddFromString(const std::string& code);
  // The whole code text.
  const std::string& Text() const { return text_; }
  // Number of lines of the code text.
  int32_t CountOfLines() const;

 private:
  void Append(const std::string& code);
  std::string text_;
};

class VBComponent : public Object {
 public:
  VBComponent(std::string name, int32_t type)
      : name_(std::move(name)), type_(type), code_(std::make_shared<xl::CodeModule>()) {}
  const std::string& Name() const { return name_; }
  int32_t Type() const { return type_; }
  std::shared_ptr<xl::CodeModule> CodeModule() const { return code_; }

 private:
  std::string name_;
  int32_t type_;
  std::shared_ptr<xl::CodeModule> code_;
};

class VBComponents : public Object {
 public:
  // A new empty module: type 1 (standard, named "Module1", "Module2", ...) or 2 (class,
  // "Class1", ...); other types raise 5.
  std::shared_ptr<VBComponent> Add(int32_t type);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // By position from 1 (9 outside).
  std::shared_ptr<VBComponent> Item(int32_t index) const;

 private:
  std::vector<std::shared_ptr<VBComponent>> items_;
};

class VBProject : public Object {
 public:
  std::shared_ptr<xl::VBComponents> VBComponents() const { return components_; }

 private:
  std::shared_ptr<xl::VBComponents> components_ = std::make_shared<xl::VBComponents>();
};

}  // namespace bontaro::xl
