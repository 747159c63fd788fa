// Base of every public class, so that a Variant can hold any of them by reference.
#pragma once

namespace bontaro {

class Variant;

class Object {
 public:
  virtual ~Object() = default;
  // True when the class has a default value (what a plain value assignment takes from it).
  virtual bool HasDefaultValue() const { return false; }
  // The default value; Empty unless the class overrides it.
  virtual Variant DefaultValue() const;
};

}  // namespace bontaro
