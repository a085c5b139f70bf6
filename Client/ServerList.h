#pragma once
// The network servers that a logon tries, in login order, kept in
// zevservers.ini beside the host program.
#include <string>
#include <vector>

constexpr const char* kServerListFile = "zevservers.ini";

struct ServerAddress {
  std::string name;
  std::string address;  // dotted IPv4 text
};

class ServerAddressList {
 public:
  // Fills the list from the file (a missing file gives an empty list).
  void Load(const char* file = kServerListFile);
  bool Save(const char* file = kServerListFile) const;

  int Count() const { return static_cast<int>(servers_.size()); }
  const char* NameAt(int pos) const;
  const char* AddressAt(int pos) const;
  // The last server of that name, compared without regard to case; -1.
  int Find(const std::string& name) const;
  // Both non-empty; a name that would not survive the file is refused (0).
  int AddOrUpdate(const std::string& name, const std::string& address);
  int Remove(const std::string& name);
  int MoveUp(const std::string& name);
  int MoveDown(const std::string& name);
  // Whether an IPv4 address (network order) is one of the listed servers'.
  bool ContainsAddress(uint32_t addr) const;
  const std::vector<ServerAddress>& Servers() const { return servers_; }

 private:
  std::vector<ServerAddress> servers_;
};
