// fetchwell-sign: makes the key pair of the update lists and signs a list.
//   fetchwell-sign keygen PUBLIC SECRET   writes both key files (the secret 0600)
//   fetchwell-sign sign SECRET LIST       writes LIST.sig
//   fetchwell-sign verify PUBLIC LIST     checks LIST.sig
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "update/trust.h"

namespace {

// Writes a ".new" file and renames it over the target, so a failed write leaves an earlier key or
// signature in place. The mode is narrowed before the secret goes in. The stream is tested after
// close, because buffered text may fail to reach the disk only then.
bool writeText(const std::string& path, const std::string& text, bool secret) {
  const std::string temp = path + ".new";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (secret) ::chmod(temp.c_str(), 0600);
  out << text << "\n";
  out.close();
  if (!out || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "fetchwell-sign: cannot write %s\n", path.c_str());
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Exit status 2 means a wrong call, 1 a failed operation and 0 success.
int usage() {
  std::fprintf(stderr,
               "usage: fetchwell-sign keygen PUBLIC SECRET | sign SECRET LIST | verify PUBLIC LIST\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string verb = argv[1], a = argv[2], b = argv[3];
  std::string why;
  if (verb == "keygen") {
    std::string pub, sec;
    update::makeKeyPair(&pub, &sec);
    // The secret goes first: if it cannot be written, no public key appears without its
    // counterpart.
    return writeText(b, sec, true) && writeText(a, pub, false) ? 0 : 1;
  }
  if (verb == "sign") {
    std::string key, list;
    if (!update::readWholeFile(a, &key, &why) || !update::readWholeFile(b, &list, &why)) {
      std::fprintf(stderr, "fetchwell-sign: %s\n", why.c_str());
      return 1;
    }
    const std::string sig = update::sign(list, update::firstLine(key));
    if (sig.empty()) {
      std::fprintf(stderr, "fetchwell-sign: %s is not a secret key\n", a.c_str());
      return 1;
    }
    return writeText(b + update::kSignatureSuffix, sig, false) ? 0 : 1;
  }
  if (verb == "verify") {
    std::string key, list, sig;
    // Stops at the first failure, so why describes that step. The update check calls verify with
    // the same three inputs, which makes this a trial of a list before it is published.
    if (!update::readWholeFile(a, &key, &why) || !update::readWholeFile(b, &list, &why) ||
        !update::readWholeFile(b + update::kSignatureSuffix, &sig, &why) ||
        !update::verify(list, update::firstLine(sig), update::firstLine(key), &why)) {
      std::fprintf(stderr, "fetchwell-sign: %s\n", why.c_str());
      return 1;
    }
    std::printf("good signature\n");
    return 0;
  }
  return usage();
}
