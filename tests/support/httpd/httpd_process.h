#pragma once
// A web server for a test as a real process on loopback: zevhttpd (a
// folder and scripted faults) or zevdataserver --http. Started with its
// output in a file of the test's folder, ready once it prints its READY
// line (bounded wait), killed by its pid when the object goes.
#include <string>
#include <vector>

namespace zevtest {

class ServerProcess {
 public:
  // program: a name in the test program's folder ("zevhttpd").
  ServerProcess(const std::string& folder, const std::string& program, const std::vector<std::string>& arguments);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ready() const { return ready_; }
  const std::string& failure() const { return failure_; }
  // The READY line's values: "port", "http", "https", "cert".
  std::string value(const std::string& key) const;
  int port(const std::string& key) const { return std::atoi(value(key).c_str()); }
  int pid() const { return pid_; }

 private:
  std::string readyLine_, failure_;
  int pid_ = 0;
  bool ready_ = false;
};

// zevhttpd serving root (http, or https with its certificate's path in cert()).
class Httpd : public ServerProcess {
 public:
  Httpd(const std::string& folder, const std::string& root, bool https, const std::vector<std::string>& faults = {});
  std::string base() const;
  std::string cert() const { return value("cert"); }

 private:
  bool https_;
};

}  // namespace zevtest
