#pragma once
// A portfolio document on a fresh database: SQLite's embedded file, or a
// schema of this process's own on the test cluster (so that test programs
// running at once never meet), reached as "DSN=ZEVPF" like the program.
// Message boxes are answered and kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/backend.h"
#include "platform/odbc/odbc.h"
#include "platform/win32/modal.h"
#include "portfolio/pfdoc.h"

namespace pftest {

using odbctest::Backend;

inline std::string schemaName() { return "zevpf_" + std::to_string(::getpid()); }

class PortfolioDb : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (auto why = odbctest::prepare(GetParam(), tmp); !why.empty()) GTEST_SKIP() << why;
    if (GetParam() == Backend::PostgreSQL) {
      // The driver runs these on every connection it makes.
      const std::string s = schemaName();
      const std::string ini = tmp.read("odbc.ini") + "ConnSettings=CREATE SCHEMA IF NOT EXISTS " + s +
                              "; SET search_path TO " + s + "\n";
      tmp.write("odbc.ini", ini);
    }
    doc = std::make_unique<CPortfolioDoc>();
    ASSERT_TRUE(doc->ConnectDatabase()) << Shown();
  }
  void TearDown() override {
    if (doc && GetParam() == Backend::PostgreSQL && doc->Database().IsOpen()) {
      doc->DisconnectDatabase();
      platform::odbc::Connection c("DSN=ZEVPF");
      c.executeDirect("DROP SCHEMA " + schemaName() + " CASCADE");
    }
    doc.reset();
  }
  std::string Shown() const {
    std::string s;
    for (const auto& m : shown) s += m + "\n";
    return s;
  }

  zevtest::TempDir tmp;
  std::vector<std::string> shown;
  platform::ScopedModalResponder answer{[this](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) shown.push_back(r.text);
    return IDOK;
  }};
  std::unique_ptr<CPortfolioDoc> doc;
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& i) { return odbctest::backendName(i.param); }

}  // namespace pftest
