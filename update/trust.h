#pragma once
// The trust chain of updates: the list is believed only when its signature
// file holds an Ed25519 signature of its exact bytes by the key in the
// program folder; the installer only when its size and SHA-256 are those
// the signed list names. Keys are files of hex text, one line.
#include <cstdint>
#include <string>

namespace update {

inline constexpr const char* kPublicKeyFile = "fetchwell.pub";
inline constexpr const char* kSignatureSuffix = ".sig";

// A new key pair as hex texts (public 64 digits, secret 128).
void makeKeyPair(std::string* publicHex, std::string* secretHex);
// The detached signature (hex, 128 digits) of data; empty for a bad key.
std::string sign(const std::string& data, const std::string& secretHex);
// True when signatureHex signs data under publicHex; else false with why.
bool verify(const std::string& data, const std::string& signatureHex, const std::string& publicHex,
            std::string* why);

// Reads a whole file; false with why.
bool readWholeFile(const std::string& path, std::string* out, std::string* why);
// The first line of a key or signature file, blanks removed.
std::string firstLine(const std::string& text);

// SHA-256 over data fed in pieces.
class Sha256 {
 public:
  Sha256();
  void add(const void* data, size_t size);
  std::string hex();  // lower-case, 64 digits; ends the sum
 private:
  alignas(64) unsigned char state_[512];
};

}  // namespace update
