#pragma once
// What ZevRT exports. The library is built with hidden visibility so that
// its private copy of the calendar never interposes the host's; everything
// its users may reach is marked ZEVRT_API.
#if defined(__GNUC__)
#define ZEVRT_API __attribute__((visibility("default")))
#else
#define ZEVRT_API
#endif
