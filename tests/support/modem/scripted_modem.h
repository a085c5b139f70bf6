#pragma once
// zevmodem for a test: ScriptedModem writes the script into a folder,
// starts the program (build/bin/zevmodem) with platform::spawnProcess,
// waits (bounded) for its ready file, keeps a control connection of its
// own for the test's commands ("carrier 0", "error 8", "flood 1000" ...,
// see zevmodem --help) and kills the process by its pid when it goes.
// The log it reads back records what the modem received and saw.
#include <functional>
#include <string>
#include <vector>

namespace zevtest {

class ScriptedModem {
 public:
  ScriptedModem(const std::string& folder, const std::string& script);
  ~ScriptedModem();
  ScriptedModem(const ScriptedModem&) = delete;
  ScriptedModem& operator=(const ScriptedModem&) = delete;

  bool ready() const { return ready_; }
  const std::string& failure() const { return failure_; }
  const std::string& slave() const { return slave_; }
  const std::string& controlSocket() const { return control_; }
  int pid() const { return pid_; }
  // The [Ports] value of KASTELON.INI for this modem.
  std::string portSetting() const { return slave_ + ";control=" + control_; }

  bool command(const std::string& line);
  std::string log() const;
  // The log lines of one kind ("dtr", "break" ...), without time and kind.
  std::vector<std::string> events(const std::string& kind) const;
  // Every byte the modem received from the line, in order.
  std::string received() const;

 private:
  std::string folder_, slave_, control_, logPath_;
  int pid_ = 0;
  int ctl_ = -1;
  bool ready_ = false;
  std::string failure_;
};

// Runs the thread's messages until the condition holds or `ms` pass; for
// conditions that no message announces (the modem's log).
bool waitFor(const std::function<bool()>& condition, int ms = 5000);

}  // namespace zevtest
