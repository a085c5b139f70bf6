/*
 * Turns a secret into printable text and back, using libsodium's authenticated encryption with a
 * key kept in a file. protect encrypts under a fresh random nonce and writes a prefix followed by
 * the Base64 of nonce, tag and ciphertext; unprotect checks and reverses each step. Both get the
 * key through loadKey, which creates the file the first time it is missing. Failures return false
 * with a reason, and the caller's output string is assigned only on success.
 */
#include "platform/crypto/secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/dirs.h"
#include "platform/base/path.h"

namespace platform::secret {
namespace {

constexpr std::string_view kPrefix = "ZS1:";
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr size_t kMacSize = crypto_secretbox_MACBYTES;

// Always returns false, so a caller can report and leave in one statement. A null error pointer
// discards the reason.
bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Reads errno, so it must be called before anything else can overwrite the failed call's value.
std::string sysError(const std::string& what, const std::string& path) {
  return what + " '" + path + "': " + std::strerror(errno);
}

bool ready(std::string* error) {
  // Initialised once, and the result is kept: a failure here lasts for the life of the process.
  // sodium_init answers 1 when it had already run, which counts as success.
  static const int status = sodium_init();
  return status >= 0 || fail(error, "the cryptography library cannot start");
}

// Reads an existing key; false with the reason when it is unfit.
bool readKey(int fd, const std::string& path, unsigned char* key, std::string* error) {
  struct stat st;
  // Examines the open descriptor, not the path, so the checks apply to the very file that is read
  // below.
  if (::fstat(fd, &st) != 0) return fail(error, sysError("cannot examine the key file", path));
  if (!S_ISREG(st.st_mode)) return fail(error, "the key file '" + path + "' is not a plain file");
  if (st.st_uid != ::geteuid()) return fail(error, "the key file '" + path + "' belongs to another user");
  // Any permission bit for group or others refuses the key: 0600 passes, 0640 leaves 040 and
  // fails.
  if (st.st_mode & 077) return fail(error, "the key file '" + path + "' is open to other users");
  if (st.st_size != static_cast<off_t>(kKeySize)) return fail(error, "the key file '" + path + "' is damaged");
  size_t got = 0;
  while (got < kKeySize) {
    const ssize_t n = ::read(fd, key + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(error, sysError("cannot read the key file", path));
    got += static_cast<size_t>(n);
  }
  return true;
}

// Writes a new key beside the target and links it into place, so that the
// key file appears whole or not at all and a concurrent creator's key wins
// over ours instead of being replaced.
bool createKey(const std::string& path, std::string* error) {
  const std::string dir = platform::path::directory(path);
  if (!dir.empty() && !platform::dirs::makeDirectories(dir)) {
    return fail(error, sysError("cannot create the folder of the key file", dir));
  }
  // The temporary file has to be in the target's folder, because a hard link cannot cross file
  // systems.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(error, sysError("cannot create the key file", path));
  ::fchmod(fd, 0600);
  unsigned char key[kKeySize];
  randombytes_buf(key, sizeof key);
  size_t put = 0;
  bool ok = true;
  // write may take only part of the key or be interrupted by a signal, so it continues from what
  // was already written.
  while (put < kKeySize) {
    const ssize_t n = ::write(fd, key + put, kKeySize - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    put += static_cast<size_t>(n);
  }
  sodium_memzero(key, sizeof key);
  // The key reaches the disk before the file gets its final name.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  // EEXIST counts as success: another process created the key first, and loadKey will read that
  // one.
  if (ok && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  // unlink may change errno, which the message below still needs.
  const int saved = errno;
  ::unlink(temp.c_str());
  errno = saved;
  return ok || fail(error, sysError("cannot write the key file", path));
}

bool loadKey(unsigned char* key, std::string* error) {
  if (!ready(error)) return false;
  const std::string path = keyFile();
  // The second round reads back the file that createKey put in place, whether the key is ours or a
  // concurrent creator's.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      const bool ok = readKey(fd, path, key, error);
      ::close(fd);
      return ok;
    }
    if (errno != ENOENT) return fail(error, sysError("cannot open the key file", path));
    if (attempt == 0 && !createKey(path, error)) return false;
  }
  return fail(error, "the key file '" + path + "' cannot be created");
}

// Wipes the key on every way out of the scope, early returns included. sodium_memzero is not
// optimised away as a plain memset could be.
class Key {
 public:
  Key() { sodium_memzero(bytes, sizeof bytes); }
  ~Key() { sodium_memzero(bytes, sizeof bytes); }
  unsigned char bytes[kKeySize];
};

}  // namespace

std::string keyFile() {
  const char* v = std::getenv("ZEV_SECRET_KEY_FILE");
  if (v && *v) return v;
  return platform::path::join(platform::dirs::windowsDirectory(), "zevsecret.key");
}

// Tests the prefix only; a text that passes may still fail in unprotect.
bool isProtected(std::string_view text) { return text.substr(0, kPrefix.size()) == kPrefix; }

bool protect(std::string_view clear, std::string* text, std::string* error) {
  if (!text) return fail(error, "no place for the protected text");
  Key key;
  if (!loadKey(key.bytes, error)) return false;
  // Layout: nonce, tag, ciphertext. A 5-byte secret takes 24 + 16 + 5 = 45 bytes, which become 60
  // Base64 characters after the prefix.
  std::vector<unsigned char> box(kNonceSize + kMacSize + clear.size());
  // A nonce must not repeat under one key. Being random, it also makes the same secret give a
  // different text each time.
  randombytes_buf(box.data(), kNonceSize);
  crypto_secretbox_easy(box.data() + kNonceSize, reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                        box.data(), key.bytes);
  std::string b64(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length includes a terminating zero, which is cut off here.
  b64.resize(std::strlen(b64.c_str()));
  *text = std::string(kPrefix) + b64;
  return true;
}

bool unprotect(std::string_view text, std::string* clear, std::string* error) {
  if (!clear) return fail(error, "no place for the secret");
  if (!isProtected(text)) return fail(error, "the value is not in the protected form");
  const std::string_view b64 = text.substr(kPrefix.size());
  // Decoded data is shorter than its Base64 form, so this size is always enough.
  std::vector<unsigned char> box(b64.size());
  size_t n = 0;
  if (!ready(error)) return false;
  // An empty value has no buffer to decode into, and is damaged anyway.
  if (b64.empty() ||
      sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      n < kNonceSize + kMacSize) {
    return fail(error, "the protected value is damaged");
  }
  Key key;
  if (!loadKey(key.bytes, error)) return false;
  // n is at least 40 here, so the subtraction cannot wrap; exactly 40 yields an empty secret.
  std::string out(n - kNonceSize - kMacSize, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), box.data() + kNonceSize,
                                 n - kNonceSize, box.data(), key.bytes) != 0) {
    sodium_memzero(out.data(), out.size());
    return fail(error, "the protected value was changed or made with another key");
  }
  *clear = std::move(out);
  return true;
}

}  // namespace platform::secret
