// Fontconfig keeps its font caches until the process ends; the leak checker of sanitized
// builds is told not to report them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
