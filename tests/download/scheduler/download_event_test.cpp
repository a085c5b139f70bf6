// The download event's record: older versions with their defaults, the
// service of a record that names none, a block length that does not match
// its bytes, and the run without the data collection installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/scheduler/download_event.h"
#include "download/scheduler/schedule.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/modal.h"
#include "secdb/list/securityid.h"
#include "shell/msgbox.h"

namespace {

// A record written item by item as an older program wrote it.
struct OldDownloadRecord : BaseEvent {
  int32_t version = 1, sub = 0;
  // The length written ahead of the block and the number of bytes really written are separate, so
  // a test can make them disagree.
  int32_t length = 3;
  int32_t storedBytes = 3;
  // version and sub together choose the items: 1.0 has references but no names and no flags, sub 1
  // adds the two names, and sub 2 the flags. Version 2 has a group in place of the references, and
  // always the names and flags.
  void putTo(VArchiver& a) override {
    a << DownloadEvent::kTag << version << sub;
    if (version >= 2) {
      SecurityGroup g;
      g.add(9);
      a.putObject(&g);
      a << int16_t{1};
      VPathString f("");
      a.putObject(&f);
    } else {
      VOrdCollect refs;
      // The leading 0 gives format 1, and only the part after the slash goes into the id.
      refs.add(new VString("0 i/ibm.SEC"));
      refs.add(new VString("0 ~m/msft.SEC"));
      a.putObject(&refs);
      refs.freeContents();
    }
    VPathString d("/prices");
    a.putObject(&d);
    if (version >= 2 || sub > 0) {
      VString n("Stored"), net("Dial");
      a.putObject(&n);
      a.putObject(&net);
    }
    a << length;
    if (storedBytes > 0) {
      std::vector<uint8_t> bytes(size_t(storedBytes), 0xAB);
      a.put(bytes.data(), bytes.size());
    }
    if (version >= 2 || sub > 1) a << int32_t{8};
  }
};

struct CurrentService : scheduler::DownloadWork {
  int16_t edit(VWindow*, DownloadEvent&) override { return 0; }
  int16_t run(DownloadEvent&) override { return 1; }
  void currentService(std::string& name, std::string& net) override {
    name = "Current";
    net = "Internet";
  }
};

// Calls putTo and getFrom directly, so no class record surrounds the items, and the event's own
// readOk tells whether the read worked.
DownloadEvent readBack(OldDownloadRecord& old) {
  VArchiver out;
  out.openMemoryWrite();
  old.putTo(out);
  out.close();
  VArchiver in;
  in.openMemoryRead(out.bytes());
  DownloadEvent e;
  e.getFrom(in);
  return e;
}

struct Notices : scheduler::SchedulerHost {
  std::vector<std::string> shown;
  std::unique_ptr<VWindow> showNotice(const std::string& t) override {
    shown.push_back(t);
    return nullptr;
  }
};

TEST(DownloadEventRecord, OlderVersionsReadWithTheirDefaults) {
  Notices host;
  scheduler::ScopedSchedulerHost useHost(host);
  CurrentService work;
  // The previous work is put back at the end, since the pointer is shared and this one lives on
  // the stack.
  scheduler::DownloadWork* previous = scheduler::setDownloadWork(&work);
  // Answers any modal request with 1, so a box shown during the read cannot hold up the test.
  platform::ScopedModalResponder quiet([](const platform::ModalRequest&) -> INT_PTR { return 1; });
  struct Row {
    int32_t version, sub;
    const char* service;
    int32_t flags;
  } rows[] = {
      {1, 0, "Current", 5},  // no service yet: the list's current one; flags 1, and 4 with it
      {1, 1, "Stored", 5},
      {1, 2, "Stored", 8},
      {2, 2, "Stored", 8},
  };
  for (const Row& r : rows) {
    // A trace of 12 stands for version 1, sub 2.
    SCOPED_TRACE(r.version * 10 + r.sub);
    OldDownloadRecord old;
    old.version = r.version;
    old.sub = r.sub;
    const DownloadEvent e = readBack(old);
    EXPECT_TRUE(e.readOk());
    EXPECT_EQ(e.serviceName, r.service);
    EXPECT_EQ(e.downloadFlags, r.flags);
    EXPECT_EQ(e.dataDirectory.str(), "/prices");
    EXPECT_EQ(e.serviceData(), std::vector<uint8_t>(3, 0xAB));
    if (r.version == 1) {
      // The references became ids of the format after the first number.
      EXPECT_EQ(e.dataFormat, 1);
      EXPECT_EQ(e.securities.count(), 2u);
      EXPECT_TRUE(e.securities.contains(int32_t(securityIdFromFileName("ibm.SEC", 1))));
      EXPECT_TRUE(e.securities.contains(int32_t(securityIdFromFileName("msft.SEC", 1))));
    } else {
      EXPECT_TRUE(e.securities.contains(9));
    }
  }
  // The two version-1 records were converted while the notice showed.
  EXPECT_EQ(host.shown.size(), 3u);
  scheduler::setDownloadWork(previous);
}

TEST(DownloadEventRecord, ABlockLengthThatIsNotItsBytesIsRefused) {
  // The block holds 3 bytes each time, so these lengths are negative, one byte too long and about
  // a billion. In each case the block is dropped, while the flags written after it still read as
  // 8.
  for (int32_t length : {-5, 4, 1 << 30}) {
    SCOPED_TRACE(length);
    OldDownloadRecord old;
    old.version = 2;
    old.sub = 2;
    old.length = length;
    const DownloadEvent e = readBack(old);
    EXPECT_TRUE(e.serviceData().empty());
    EXPECT_EQ(e.downloadFlags, 8);  // the items after it still read
  }
}

TEST(DownloadEventRecord, WithoutTheDataCollectionTheRunFailsWithALineAndQuietEnds) {
  // With no work installed, run has to return 0 and log exactly one line, and the quiet state of
  // the message boxes must be 0 afterwards.
  scheduler::DownloadWork* previous = scheduler::setDownloadWork(nullptr);
  struct Host : scheduler::SchedulerHost {
    std::vector<std::string> lines;
    int logEventStatus(const std::string& t, int) override {
      lines.push_back(t);
      return 1;
    }
  } host;
  scheduler::ScopedSchedulerHost scoped(host);
  DownloadEvent e;
  e.setDefaults();
  EXPECT_EQ(e.downloadFlags, 5);
  EXPECT_EQ(e.run(), 0);
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_NE(host.lines[0].find("not available"), std::string::npos);
  EXPECT_EQ(MsgBoxQuiet(), 0);
  scheduler::setDownloadWork(previous);
}

}  // namespace
