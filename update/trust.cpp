/*
 * Wraps libsodium for Ed25519 key pairs, signatures and SHA-256, with keys, signatures and sums
 * passed as hex text. Binary values live only in local buffers: toHex writes them out and fromHex
 * reads them back, refusing text of the wrong length. The functions that make keys, sign, verify
 * or start a sum call initialised() first.
 */
#include "update/trust.h"

#include <sodium.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace update {
namespace {

bool initialised() {
  // sodium_init gives 0 the first time and 1 if already set up, so both count as success. The
  // static keeps the first answer, so a failure is not retried.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string toHex(const unsigned char* data, size_t size) {
  // sodium_bin2hex also writes a closing NUL: 32 bytes need room for 65 characters, then the
  // resize leaves 64.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.resize(size * 2);
  return out;
}

bool fromHex(const std::string& hex, unsigned char* out, size_t size) {
  size_t got = 0;
  if (hex.size() != size * 2) return false;
  // With no ignore set and no end pointer, a non-hex character anywhere makes the call fail.
  return sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &got, nullptr) == 0 && got == size;
}

// The header keeps the state as raw bytes, so this must hold for the casts in Sha256; 512 is the
// size of state_.
static_assert(sizeof(crypto_hash_sha256_state) <= 512);

}  // namespace

void makeKeyPair(std::string* publicHex, std::string* secretHex) {
  initialised();
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  *publicHex = toHex(pk, sizeof pk);
  *secretHex = toHex(sk, sizeof sk);
  sodium_memzero(sk, sizeof sk);
}

std::string sign(const std::string& data, const std::string& secretHex) {
  initialised();
  unsigned char sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
  if (!fromHex(secretHex, sk, sizeof sk)) return {};
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk);
  sodium_memzero(sk, sizeof sk);
  return toHex(sig, sizeof sig);
}

bool verify(const std::string& data, const std::string& signatureHex, const std::string& publicHex,
            std::string* why) {
  if (!initialised()) {
    *why = "the signature library could not be initialised";
    return false;
  }
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sig[crypto_sign_BYTES];
  if (!fromHex(publicHex, pk, sizeof pk)) {
    *why = "the public key is not a key";
    return false;
  }
  if (!fromHex(signatureHex, sig, sizeof sig)) {
    *why = "the signature is not a signature";
    return false;
  }
  if (crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.data()), data.size(), pk) != 0) {
    *why = "the signature does not match the list";
    return false;
  }
  return true;
}

bool readWholeFile(const std::string& path, std::string* out, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot read " + path;
    return false;
  }
  std::ostringstream s;
  // An empty file sets failbit on s only; the result is still true, with empty text.
  s << in.rdbuf();
  *out = s.str();
  return true;
}

std::string firstLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      // Breaks before any text are skipped: "\r\n ab c\r\nx" gives "abc".
      if (!out.empty()) break;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

Sha256::Sha256() {
  initialised();
  crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
}

void Sha256::add(const void* data, size_t size) {
  crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_),
                            static_cast<const unsigned char*>(data), size);
}

std::string Sha256::hex() {
  unsigned char out[crypto_hash_sha256_BYTES];
  // Finalising uses up the state, so call this once, after the last add.
  crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), out);
  return toHex(out, sizeof out);
}

}  // namespace update
