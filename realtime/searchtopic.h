#pragma once
// The program's news item: one saved news search of a news window, as the
// program's archives name it (run-time class "CSearchTopic"). The members,
// the archive and the alert list are the shared base's
// (realtime/searchtopic/searchtopic_layout.h); the topics the news items
// control lists are the module's own class, and the program reaches them as
// that base.
#include "realtime/searchtopic/searchtopic_layout.h"

class CSearchTopic : public CSearchTopicLayout {
  DECLARE_SERIAL(CSearchTopic)

 public:
  CSearchTopic() = default;
  ~CSearchTopic() override = default;

  void Serialize(CArchive& ar) override { SerializeTopic(ar); }
};
