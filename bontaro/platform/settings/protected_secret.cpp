// Protected secrets: crypto_secretbox under a per-user random key kept in a 0600 key file.
#include "bontaro/platform/settings/protected_secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro {

namespace {

constexpr const char* kSource = "Bontaro DataLayer";
constexpr const char* kKeyFile = "secret.key";
// The sealed value lives under its own key name, so it can never be confused with a clear value
// under the plain name.
constexpr const char* kSuffix = ".protected";

using Key = std::vector<unsigned char>;

void InitSodium() {
  // sodium_init returns 1 when it has run before, so repeated calls are fine and only a negative
  // result is a failure.
  if (sodium_init() < 0) RaiseError(75, kSource, "libsodium could not be initialised");
}

[[noreturn]] void RaiseKeyFile(const std::string& path, const std::string& why) {
  RaiseError(75, kSource, RuntimeErrorDescription(75) + ": " + path + " (" + why + ")");
}

// Reads the key file; false when it does not exist. A file of the wrong size is damaged.
bool ReadKey(const std::string& path, Key& key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as "no key yet". Any other error raises, so that LoadOrCreateKey
    // does not answer an unreadable key file by making a new key.
    if (errno == ENOENT) return false;
    RaiseKeyFile(path, std::generic_category().message(errno));
  }
  // One byte more than a key, so that an overlong file shows: a file of 40 bytes stops at 33,
  // which is not 32, and is refused as damaged.
  key.assign(crypto_secretbox_KEYBYTES + 1, 0);
  size_t got = 0;
  for (;;) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got == key.size()) break;
  }
  ::close(fd);
  if (got != crypto_secretbox_KEYBYTES) RaiseKeyFile(path, "damaged key file");
  key.resize(crypto_secretbox_KEYBYTES);
  return true;
}

// The key of this user, created on first use. O_EXCL makes two processes that create it at
// once agree on one key: the loser reads the winner's file.
Key LoadOrCreateKey(const std::string& folder) {
  std::string path = folder + "/" + kKeyFile;
  Key key;
  if (ReadKey(path, key)) return key;
  std::error_code ec;
  // The result is ignored because the mkdir below fails, and reports it, when the parent folder is
  // still missing.
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    RaiseKeyFile(folder, std::generic_category().message(errno));
  }
  // The key is written in full under a temporary name and then linked to its real one, so another
  // process never reads a half-written key. The temporary file sits in the same folder because
  // link cannot cross file systems.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) RaiseKeyFile(path, std::generic_category().message(errno));
  key.assign(crypto_secretbox_KEYBYTES, 0);
  randombytes_buf(key.data(), key.size());
  int err = 0;
  if (::fchmod(fd, 0600) != 0) err = errno;
  if (!err && ::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
    err = errno ? errno : EIO;
  }
  // Flushed before the link, so that the final name does not appear ahead of the key bytes on
  // disk.
  if (!err && ::fsync(fd) != 0) err = errno;
  ::close(fd);
  // link() fails with EEXIST when another process created the key first.
  if (!err && ::link(tmp.c_str(), path.c_str()) != 0) err = errno;
  ::unlink(tmp.c_str());
  // Another process was first. Its key is the one in force, and the key made here is dropped; a
  // value sealed under it could never be opened again.
  if (err == EEXIST) {
    if (ReadKey(path, key)) return key;
    RaiseKeyFile(path, "key file vanished");
  }
  if (err) RaiseKeyFile(path, std::generic_category().message(err));
  return key;
}

std::string Seal(const std::string& clear, const Key& key) {
  // Layout: 24 bytes nonce, 16 bytes authentication tag, then the encrypted text. A value of 3
  // bytes gives 43 bytes, or 60 base64 characters. Even an empty value gives 56, so a stored
  // secret is never an empty string.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 clear.size());
  unsigned char* nonce = box.data();
  // A fresh nonce for each call: one nonce must not serve two texts under the same key. It is no
  // secret and is stored in front.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                        key.data());
  std::string b64(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.size() - 1);  // the terminating NUL
  return b64;
}

// The clear text of a sealed value; false when it is damaged or sealed under another key.
bool Open(const std::string& sealed, const Key& key, std::string& clear) {
  // Decoded base64 is shorter than its text, so this size always suffices.
  std::vector<unsigned char> box(sealed.size());
  size_t len = 0;
  // The length check must come before the subtraction below, which would wrap around for a box
  // shorter than nonce and tag together.
  if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return false;
  }
  size_t clearLen = len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
  // The extra byte keeps the buffer from being empty when the secret is "".
  std::vector<unsigned char> out(clearLen + 1);
  if (crypto_secretbox_open_easy(out.data(), box.data() + crypto_secretbox_NONCEBYTES,
                                 len - crypto_secretbox_NONCEBYTES, box.data(), key.data()) != 0) {
    return false;
  }
  clear.assign(reinterpret_cast<const char*>(out.data()), clearLen);
  sodium_memzero(out.data(), out.size());
  return true;
}

}  // namespace

void SaveProtectedSetting(const std::string& app, const std::string& section,
                          const std::string& key, const std::string& value) {
  InitSodium();
  Key k = LoadOrCreateKey(SettingsFolder(app));
  std::string sealed = Seal(value, k);
  sodium_memzero(k.data(), k.size());
  // Both changes go into one call and so into one file replacement: no reader finds the new value
  // with the old clear one still beside it.
  ApplySettingChanges(app, section,
                      {SettingChange{key + kSuffix, sealed, false}, SettingChange{key, "", true}});
}

std::string GetProtectedSetting(const std::string& app, const std::string& section,
                                const std::string& key, const std::string& defaultValue) {
  std::string sealed = GetSetting(app, section, key + kSuffix, "");
  if (!sealed.empty()) {
    InitSodium();
    Key k;
    std::string clear;
    bool ok = false;
    try {
      // Uses ReadKey, not LoadOrCreateKey, so reading a setting never creates a key file.
      ok = ReadKey(SettingsFolder(app) + "/" + kKeyFile, k) && Open(sealed, k, clear);
    } catch (const AutomationError&) {
      ok = false;  // a damaged key file: the protected value cannot be used
    }
    // Stands after the try block so that bytes read before an exception are wiped too. The key is
    // empty when the file was missing.
    if (!k.empty()) sodium_memzero(k.data(), k.size());
    if (ok) return clear;
  }
  return GetSetting(app, section, key, defaultValue);
}

}  // namespace bontaro
