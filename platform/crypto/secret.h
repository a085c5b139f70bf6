#pragma once
// Secrets that settings files keep (saved mail and data-service passwords)
// are stored encrypted for the current user, never in clear or in a
// reversible scramble.
//
// Each user has a key file of 32 random bytes that only the user can read:
// ZEV_SECRET_KEY_FILE, else "<Windows directory>/zevsecret.key", created on
// first use with mode 0600. A key file that others can read or write, that
// belongs to another user or that has the wrong size is refused, not used.
//
// A protected text is "ZS1:" followed by base64 of a 24-byte nonce and the
// authenticated cipher text (XSalsa20-Poly1305), so that a value that was
// tampered with or made with another key is refused instead of decoding
// into garbage. The text holds only base64 characters: it fits any string
// field of a settings file.
#include <string>
#include <string_view>

namespace platform::secret {

std::string keyFile();

// False (with the reason) when the key cannot be made or read.
bool protect(std::string_view clear, std::string* text, std::string* error = nullptr);
bool unprotect(std::string_view text, std::string* clear, std::string* error = nullptr);
// Whether a text has the protected form (it may still fail to decode).
bool isProtected(std::string_view text);

}  // namespace platform::secret
