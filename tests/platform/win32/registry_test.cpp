// The registry in one text file: keys, values, its documented form, damage,
// access, other processes.
#include "platform/win32/registry.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "support/test_env.h"

namespace {

// Runs the registry calls against a text file under tmp and checks both the codes they return and
// the exact text that reaches the disk. Tests make keys with create, write through setString and
// setDword, and read back with getString or straight from the file. rereadFromDisk points
// ZEV_REGISTRY_FILE at a copy, so later reads have to come from the file's text and not from what
// the process already holds. The fixture doesn't track handles, so closing them is up to the
// tests.
class Registry : public zevtest::IsolatedTest {
 protected:
  std::string file() const { return tmp.file("windows/registry.ini"); }
  bool fileExists() const { return std::filesystem::exists(file()); }

  // Missing parents are made on the way, so one call can build a whole path. A failure is recorded
  // but doesn't stop the test; k starts as null so that the caller then gets no random handle.
  HKEY create(const char* path) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    return k;
  }
  // The size counts the terminating zero, so "1" is stored as 2 bytes. A null name sets the key's
  // unnamed value.
  static LSTATUS setString(HKEY k, const char* name, const char* value) {
    return RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
  }
  static LSTATUS setDword(HKEY k, const char* name, DWORD value) {
    return RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  }
  static std::string getString(HKEY k, const char* name) {
    char buf[300];
    DWORD size = sizeof buf, type = 0;
    if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS) return "<none>";
    return std::string(buf, size);
  }
  // Makes the next call read the registry from disk, as another process would.
  void rereadFromDisk() {
    // The original stays in place and file() still names it, so after this call a look at the old
    // path no longer shows what the registry calls work on.
    std::string copy = tmp.file("copy.ini");
    std::filesystem::copy_file(file(), copy, std::filesystem::copy_options::overwrite_existing);
    ::setenv("ZEV_REGISTRY_FILE", copy.c_str(), 1);
  }
};

TEST_F(Registry, OpenNeverCreates) {
  // Starts as a junk value that isn't null, so the null check below proves that the failed open
  // wrote to it.
  HKEY k = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\RealTime", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(k, nullptr);
  // A failed open leaves no trace on disk, not even a file with just its header.
  EXPECT_FALSE(fileExists());
  // The part that exists is opened in the case it was created with.
  RegCloseKey(create("Software\\Brevant"));
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\brevant", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // The handle is passed by value, so k still holds the old number; the second close has to
  // recognise it as dead.
  EXPECT_EQ(RegCloseKey(k), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  // The parent exists by now, yet a missing last part still fails the whole open.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\RealTime", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, CreateReportsWhetherTheKeyWasNew) {
  HKEY k;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\FractRep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(k);
  // The same path in other letter case has to find the key just made, not add a second one beside
  // it. The first handle is closed by then, so the key doesn't depend on it.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\BREVANT\\fractrep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(k);
}

TEST_F(Registry, ValuesRoundTripWithTheBufferProtocol) {
  HKEY k = create("Software\\Brevant\\RealTime");
  ASSERT_EQ(setString(k, "RealTime DLL", "Client.DLL"), ERROR_SUCCESS);
  ASSERT_EQ(setDword(k, "DispStyle0", 0x12345678), ERROR_SUCCESS);
  // Zero and 0xFF bytes are mixed in to show that binary data isn't cut or changed as text might
  // be.
  const BYTE rect[16] = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0};
  ASSERT_EQ(RegSetValueEx(k, "Rect", 0, REG_BINARY, rect, sizeof rect), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueEx(k, "realtime dll", nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // size only
  EXPECT_EQ(type, REG_SZ);
  // The ten characters of Client.DLL and the zero.
  EXPECT_EQ(size, 11u);
  char small[4] = "abc";
  // size goes in as the room in the buffer and comes out as the length of the value, so it is set
  // again before a query that passes another buffer. Left at 11, it would promise room that small
  // doesn't have.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(k, "RealTime DLL", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 11u);
  EXPECT_STREQ(small, "abc") << "nothing is copied into a buffer that is too small";
  EXPECT_EQ(getString(k, "RealTime DLL"), std::string("Client.DLL\0", 11));

  DWORD v = 0;
  size = sizeof v;
  EXPECT_EQ(RegQueryValueEx(k, "DispStyle0", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(v, 0x12345678u);
  BYTE back[16] = {};
  size = sizeof back;
  EXPECT_EQ(RegQueryValueEx(k, "Rect", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(back, rect, 16), 0);
  EXPECT_EQ(RegQueryValueEx(k, "Missing", nullptr, &type, back, &size), ERROR_FILE_NOT_FOUND);

  // A string set without its zero gets one; overwriting keeps one value.
  ASSERT_EQ(RegSetValueEx(k, "REALTIME dll", 0, REG_SZ, reinterpret_cast<const BYTE*>("Other.DLL"), 9),
            ERROR_SUCCESS);
  // Nine bytes were passed without a zero, and ten come back.
  EXPECT_EQ(getString(k, "RealTime DLL"), std::string("Other.DLL\0", 10));
  DWORD values = 0;
  RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  // RealTime DLL, DispStyle0 and Rect. The set under REALTIME dll replaced the first value, as
  // value names ignore case.
  EXPECT_EQ(values, 3u);
  RegCloseKey(k);
}

TEST_F(Registry, TheFileHoldsWhatWasSetInItsDocumentedForm) {
  HKEY k = create("Software\\Brevant\\RealTime");
  // The backslashes, quotes and newline all need an escape in the file; a raw newline would split
  // the value over two lines.
  setString(k, "RealTime DLL", "C:\\ZEV\\\"quoted\"\n");
  setDword(k, "Count", 3);
  setString(k, nullptr, "unnamed");
  const BYTE blob[3] = {0, 0x7F, 0xFF};
  RegSetValueEx(k, "Blob", 0, REG_BINARY, blob, 3);
  DWORD multi[2] = {1, 2};
  RegSetValueEx(k, "Odd", 0, REG_DWORD, reinterpret_cast<const BYTE*>(multi), 8);  // not 4 bytes: kept as bytes
  RegCloseKey(k);
  std::string text = tmp.read("windows/registry.ini");
  // Each parent gets a section of its own though it holds no values, and values stand in the order
  // they were set. Plain hex is REG_BINARY; hex(4) carries the type number of REG_DWORD, so the
  // type survives a length that the dword form can't hold.
  EXPECT_EQ(text,
            "ZEV REGISTRY 1\n"
            "\n[HKEY_CURRENT_USER\\Software]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Brevant]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Brevant\\RealTime]\n"
            "\"RealTime DLL\"=sz:\"C:\\\\ZEV\\\\\\\"quoted\\\"\\n\"\n"
            "\"Count\"=dword:00000003\n"
            "@=sz:\"unnamed\"\n"
            "\"Blob\"=hex:00,7f,ff\n"
            "\"Odd\"=hex(4):01,00,00,00,02,00,00,00\n");
  // Read back from the file alone, every byte is the same.
  rereadFromDisk();
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\RealTime", 0, KEY_READ, &k), ERROR_SUCCESS);
  // 17 bytes: 15 for the path and the quoted word, one for the newline and one for the zero. The
  // escapes are gone again.
  EXPECT_EQ(getString(k, "RealTime DLL"), std::string("C:\\ZEV\\\"quoted\"\n\0", 17));
  // An empty name reads the value that was set with a null name.
  EXPECT_EQ(getString(k, ""), std::string("unnamed\0", 8));
  BYTE data[16];
  DWORD size = sizeof data, type = 0;
  ASSERT_EQ(RegQueryValueEx(k, "Odd", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 8u);
  RegCloseKey(k);
}

TEST_F(Registry, DamagedLinesAreSkipped) {
  // Each bad line stands for one kind of damage: a dword with too few digits, a line of no known
  // form, a name whose quote never closes and a root that doesn't exist. The value under the
  // unknown root has to vanish with it and not slide into A, the section before. The good section
  // at the end shows that reading goes on after the damage.
  tmp.write("windows/registry.ini",
            "ZEV REGISTRY 1\n[HKEY_CURRENT_USER\\A]\n\"ok\"=dword:00000001\n\"bad\"=dword:12\ngarbage\n"
            "\"open=sz:\"x\n[HKEY_NOWHERE\\B]\n\"lost\"=sz:\"x\"\n[HKEY_CURRENT_USER\\A\\B]\n\"fine\"=sz:\"y\"\n");
  HKEY k;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_READ, &k), ERROR_SUCCESS);
  // Both start at 9, so a count that was never written can't pass for the expected 1.
  DWORD values = 9, subkeys = 9;
  RegQueryInfoKey(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                  nullptr);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(subkeys, 1u);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A\\B", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(getString(k, "fine"), std::string("y\0", 2));
  RegCloseKey(k);
}

TEST_F(Registry, Enumeration) {
  HKEY root = create("Software\\Enum");
  // Made out of name order on purpose. "mid\\deeper" also creates mid, which is a direct subkey of
  // the root while deeper is not.
  for (const char* sub : {"zeta", "Alpha", "mid\\deeper", "Beta"}) RegCloseKey(create((std::string("Software\\Enum\\") + sub).c_str()));
  for (const char* v : {"second", "first", "third"}) setString(root, v, v);

  std::vector<std::string> keys;
  char name[16];
  for (DWORD i = 0;; ++i) {
    // n goes in as the room in name and comes out as the length without the zero, so each turn
    // sets it afresh. Left at 3 after "mid", it would be too small for "zeta", which needs 5.
    DWORD n = sizeof name;
    LSTATUS rc = RegEnumKeyEx(root, i, name, &n, nullptr, nullptr, nullptr, nullptr);
    if (rc == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS)) break;
    // The loop has no upper bound and ends only on ERROR_NO_MORE_ITEMS, so any other failure must
    // leave the test here or it would run on.
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(n, strlen(name));
    keys.emplace_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "Beta", "mid", "zeta"}));  // name order, direct subkeys only

  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    DWORD n = sizeof name, type = 0, size = 0;
    LSTATUS rc = RegEnumValue(root, i, name, &n, nullptr, &type, nullptr, &size);
    if (rc == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    // Each value holds its own name as text. The data size counts the zero, while the name length
    // in n does not.
    EXPECT_EQ(size, strlen(name) + 1);
    values.emplace_back(name);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"second", "first", "third"}));  // the order first set

  DWORD tiny = 3;  // "Alpha" needs 6
  EXPECT_EQ(RegEnumKeyEx(root, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  RegCloseKey(root);
}

TEST_F(Registry, DeletingValuesAndKeys) {
  // k stays open while its key is deleted below, to see what the handle reports afterwards.
  // Software\\Del is made on the way, so the next create just opens it.
  HKEY k = create("Software\\Del\\Child");
  setString(k, "v", "1");
  EXPECT_EQ(RegDeleteValue(k, "V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(k, "v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(getString(k, "v"), "<none>");

  HKEY parent = create("Software\\Del");
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));  // has a subkey
  // The name is relative to the open parent and, like value names, ignores case.
  EXPECT_EQ(RegDeleteKey(parent, "child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(parent, "child"), ERROR_FILE_NOT_FOUND);
  // The handle of a deleted key says so.
  EXPECT_EQ(setString(k, "v", "1"), static_cast<LSTATUS>(ERROR_KEY_DELETED));
  RegCloseKey(k);

  RegCloseKey(create("Software\\Del\\A\\B\\C"));
  // Takes Del itself along with A, B and C, where RegDeleteKey refuses a key that has subkeys. The
  // parent handle is still open at this point and is closed later.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Del"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Del", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));  // not a root
  RegCloseKey(parent);
  // Software was made as a parent and never deleted, so its empty section stays. The deleted keys
  // leave nothing behind.
  EXPECT_EQ(tmp.read("windows/registry.ini"), "ZEV REGISTRY 1\n\n[HKEY_CURRENT_USER\\Software]\n");
}

TEST_F(Registry, AccessIsChecked) {
  RegCloseKey(create("Software\\Ro"));
  HKEY k;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Ro", 0, KEY_READ, &k), ERROR_SUCCESS);
  // The open succeeds and the refusal comes at the write, because KEY_READ doesn't include the
  // right to set values.
  EXPECT_EQ(setString(k, "v", "1"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  RegCloseKey(k);
  // Query and write, as the run time asks (0x20007).
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Ro", 0, 0x20007, &k), ERROR_SUCCESS);
  EXPECT_EQ(setString(k, "v", "1"), ERROR_SUCCESS);
  EXPECT_EQ(getString(k, "v"), std::string("1\0", 2));
  RegCloseKey(k);
  // A number that no create or open gave out is reported as a bad handle, not as a missing right.
  EXPECT_EQ(setString(reinterpret_cast<HKEY>(0x4711), "v", "1"), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
}

TEST_F(Registry, AFailedWriteChangesNothing) {
  HKEY k = create("Software\\Brevant\\RealTime");
  ASSERT_EQ(setString(k, "RealTime DLL", "Client.DLL"), ERROR_SUCCESS);
  std::string before = tmp.read("windows/registry.ini");
  {
    // The limit ends with this block, before the checks that follow. Changing a value and adding a
    // key both need the file written, so both have to report the failure.
    win32test::FileSizeLimit limit(16);
    EXPECT_EQ(setString(k, "RealTime DLL", "Other.DLL"), static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED));
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED));
  }
  // The old file has to survive byte for byte, so a write that stops halfway must not have gone
  // over it.
  EXPECT_EQ(tmp.read("windows/registry.ini"), before);
  // The failed create was given k as its output, so the first key is opened anew. Reading through
  // the calls shows that the process doesn't go on with the value it couldn't save.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\RealTime", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(getString(k, "RealTime DLL"), std::string("Client.DLL\0", 11));
  RegCloseKey(k);
  // The key that couldn't be written mustn't linger in memory either.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\New", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);

  // A registry file that is not a file is left alone.
  std::filesystem::create_directories(tmp.file("odd/registry.ini"));
  ::setenv("ZEV_REGISTRY_FILE", tmp.file("odd/registry.ini").c_str(), 1);
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED));
  EXPECT_TRUE(std::filesystem::is_directory(tmp.file("odd/registry.ini")));
}

TEST_F(Registry, OtherProcessesSeeChangesAndKeepTheirOwn) {
  HKEY k = create("Software\\Shared");
  setDword(k, "parent", 1);
  // A child changes the file; the parent's next read sees it.
  ASSERT_EQ(win32test::inChild([] {
              HKEY c;
              // The child tells its steps apart by the code it returns: 1 for the open, 2 for
              // reading the parent's value, 3 for the write. The parent expects 0.
              if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) return 1;
              DWORD v = 0, size = 4;
              if (RegQueryValueEx(c, "parent", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
                  v != 1)
                return 2;
              v = 2;
              return RegSetValueEx(c, "child", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) == ERROR_SUCCESS ? 0 : 3;
            }),
            0);
  DWORD v = 0, size = 4;
  // k dates from before the child ran, so an open handle has to find values that were added since.
  EXPECT_EQ(RegQueryValueEx(k, "child", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);

  // Writers at the same time lose nothing.
  constexpr int kProcesses = 4, kValues = 15;
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      HKEY c;
      // _exit ends the child at once, without the exit handlers and buffered output it inherited
      // from the parent. Returning instead would let the child run on through the rest of the
      // tests.
      if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) ::_exit(1);
      for (int i = 0; i < kValues; ++i) {
        // Names run from p0v0 to p3v14 and no two writers share one. A process that wrote the file
        // back from an outdated copy would drop values of the others, and the count below would
        // come out short.
        std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
        if (setDword(c, name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) ::_exit(2);
      }
      ::_exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code means something only if the child ended by itself, so WIFEXITED is asked
    // first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  DWORD values = 0;
  RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  // "parent" and "child" from above and 4 times 15 from the writers, 62 in all.
  EXPECT_EQ(values, 2u + kProcesses * kValues);
  RegCloseKey(k);
}

}  // namespace
