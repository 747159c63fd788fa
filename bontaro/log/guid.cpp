// Version-4 identifiers from libsodium's random bytes, drawn from a small per-thread pool so
// that an import of a million rows does not make a million system calls. The pool is dropped
// in a child process after fork, so parent and child never hand out the same bytes.
#include "bontaro/log/guid.h"

#include <pthread.h>
#include <sodium.h>

#include <atomic>
#include <cstring>

namespace bontaro {
namespace {

std::atomic<uint64_t> forkGeneration{0};

void NewForkGeneration() {
  forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

struct RandomPool {
  unsigned char bytes[4096];
  size_t used = sizeof bytes;
  uint64_t generation = ~uint64_t{0};
  ~RandomPool() { sodium_memzero(bytes, sizeof bytes); }
};

// 16 random bytes; False when no random source is available.
bool Random16(unsigned char* out) {
  static const bool ready = [] {
    if (sodium_init() < 0) return false;
    pthread_atfork(nullptr, nullptr, NewForkGeneration);
    return true;
  }();
  if (!ready) return false;
  thread_local RandomPool pool;
  const uint64_t generation = forkGeneration.load(std::memory_order_relaxed);
  if (pool.used + 16 > sizeof pool.bytes || pool.generation != generation) {
    randombytes_buf(pool.bytes, sizeof pool.bytes);
    pool.used = 0;
    pool.generation = generation;
  }
  std::memcpy(out, pool.bytes + pool.used, 16);
  sodium_memzero(pool.bytes + pool.used, 16);  // handed-out bytes do not stay behind
  pool.used += 16;
  return true;
}

}  // namespace

bool CreateGuidChars(char (&out)[32]) {
  unsigned char b[16];
  if (!Random16(b)) return false;
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < 16; ++i) {
    out[2 * i] = kHex[b[i] >> 4];
    out[2 * i + 1] = kHex[b[i] & 0x0F];
  }
  return true;
}

std::string CreateGuidString() {
  char chars[32];
  if (!CreateGuidChars(chars)) return "";
  return std::string(chars, sizeof chars);
}

}  // namespace bontaro
