/*
 * Keeps named server addresses in memory and carries them to and from two profile sections, one
 * giving each name its address and one its position. Load merges the sections into servers_, whose
 * vector order is the login order, and Save writes both afresh. Edits change memory only, and they
 * locate their entry through Find, so they share its case-blind, last-match rule.
 */
#include "Client/ServerList.h"

#include <cstdlib>
#include <map>

#include "Client/PrivateProfile.h"
#include "Net/NetUtils.h"
#include "platform/base/path.h"

namespace {
constexpr const char* kAddresses = "Server Addresses";
constexpr const char* kOrder = "Login Order";

// An equals sign or a line break would split the key=value line; text of blanks alone is refused
// too.
bool storable(const std::string& s) {
  return s.find_first_of("=\r\n") == std::string::npos && s.find("// ") == std::string::npos &&
         s.find_first_not_of(" \t") != std::string::npos;
}
}  // namespace

void ServerAddressList::Load(const char* file) {
  servers_.clear();
  CPrivateProfile profile(file);
  std::vector<std::pair<std::string, std::string>> addresses;  // file order of the map
  std::string key, value;
  for (auto pos = profile.GetStartKeyPos(kAddresses); pos;) {
    profile.GetNextKeyPos(kAddresses, &pos, &key, &value);
    if (!key.empty() && !value.empty()) addresses.emplace_back(key, value);
  }
  std::map<long long, std::string> order;
  for (auto pos = profile.GetStartKeyPos(kOrder); pos;) {
    profile.GetNextKeyPos(kOrder, &pos, &key, &value);
    order[std::atoll(value.c_str())] = key;  // the one read last wins
  }
  // Each match is moved out of addresses, so a server is added once. With addresses A, B, C and
  // positions B=0, A=1 the list becomes B, A, C. A position of n or more is not looked up, and its
  // server joins the rest.
  size_t n = addresses.size();
  for (size_t p = 0; p < n; ++p) {
    auto it = order.find(static_cast<long long>(p));
    if (it == order.end()) continue;
    for (auto a = addresses.begin(); a != addresses.end(); ++a) {
      if (a->first == it->second) {
        servers_.push_back({a->first, a->second});
        addresses.erase(a);
        break;
      }
    }
  }
  // Servers without a login position follow, in name order.
  for (auto& a : addresses) servers_.push_back({a.first, a.second});
}

bool ServerAddressList::Save(const char* file) const {
  CPrivateProfile profile(file);
  // Both sections go first; otherwise a removed server's keys would stay in the profile and come
  // back at the next Load.
  profile.RemoveSection(kAddresses);
  profile.RemoveSection(kOrder);
  for (size_t i = 0; i < servers_.size(); ++i) {
    profile.SetValue(kAddresses, servers_[i].name.c_str(), servers_[i].address.c_str());
    profile.SetValue(kOrder, servers_[i].name.c_str(), static_cast<int>(i));
  }
  return profile.Write();
}

// The pointer looks into the stored string, so a change to the list can invalidate it.
const char* ServerAddressList::NameAt(int pos) const {
  return pos >= 0 && pos < Count() ? servers_[static_cast<size_t>(pos)].name.c_str() : nullptr;
}

const char* ServerAddressList::AddressAt(int pos) const {
  return pos >= 0 && pos < Count() ? servers_[static_cast<size_t>(pos)].address.c_str() : nullptr;
}

int ServerAddressList::Find(const std::string& name) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (platform::path::equalNoCase(servers_[static_cast<size_t>(i)].name, name)) return i;
  return -1;
}

int ServerAddressList::AddOrUpdate(const std::string& name, const std::string& address) {
  if (name.empty() || address.empty() || !storable(name) || !storable(address)) return 0;
  int i = Find(name);
  // An update keeps the stored spelling and position; a new server goes last in login order.
  if (i >= 0) servers_[static_cast<size_t>(i)].address = address;
  else servers_.push_back({name, address});
  return 1;
}

int ServerAddressList::Remove(const std::string& name) {
  int i = Find(name);
  if (i < 0) return 0;
  servers_.erase(servers_.begin() + i);
  return 1;
}

int ServerAddressList::MoveUp(const std::string& name) {
  int i = Find(name);
  // Covers both an unknown name (-1) and the first entry (0).
  if (i <= 0) return 0;
  std::swap(servers_[static_cast<size_t>(i)], servers_[static_cast<size_t>(i - 1)]);
  return 1;
}

int ServerAddressList::MoveDown(const std::string& name) {
  int i = Find(name);
  if (i < 0 || i + 1 >= Count()) return 0;
  std::swap(servers_[static_cast<size_t>(i)], servers_[static_cast<size_t>(i + 1)]);
  return 1;
}

bool ServerAddressList::ContainsAddress(uint32_t addr) const {
  for (auto& s : servers_) {
    uint32_t a = NetParseAddress(s.address.c_str());
    if (a != winsock::INADDR_NONE && a == addr) return true;
  }
  return false;
}
