// Protected per-user secrets in the settings store: the value is encrypted with libsodium
// (crypto_secretbox) under a per-user key file "secret.key" (mode 0600, created on first use)
// in the application's settings folder, and stored base64-encoded under "<key>.protected".
// The clear text never reaches the disk.
#pragma once

#include <string>

namespace bontaro {

// Encrypts `value` and stores it under app/section/"<key>.protected"; a clear-text value under
// `key` left by earlier versions is removed in the same atomic save. Raises AutomationError 75
// when the key file or the settings file cannot be written, or the key file is damaged.
void SaveProtectedSetting(const std::string& app, const std::string& section,
                          const std::string& key, const std::string& value);

// The protected value of app/section/key when one is stored and can be decrypted; otherwise a
// clear-text value stored under `key` itself (as earlier versions wrote it); otherwise
// `defaultValue`.
std::string GetProtectedSetting(const std::string& app, const std::string& section,
                                const std::string& key, const std::string& defaultValue = "");

}  // namespace bontaro
