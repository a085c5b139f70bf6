#pragma once
// What the listing and the message link of the presence registry share.
#include <cstdint>
#include <string>

namespace platform::presence::detail {

// <runtime folder>/windows, made private; empty when there is none.
std::string windowsFolder();
// The process's start time from /proc (0 when unreadable), and whether the
// process of that start time still runs.
uint64_t startTime(uint32_t pid);
bool alive(uint32_t pid, uint64_t started);
// Whether this process lists the window of that local handle.
bool isListed(uint32_t handle);

// Makes this process listen in the folder (once per folder; again after a
// fork). Called with the listing's lock held.
void listen(const std::string& folder);
// At exit: the socket file goes.
void unlisten();
// A process found gone: its socket file goes with its listing, and a
// connection kept to it is closed.
void forget(const std::string& folder, uint32_t pid);

}  // namespace platform::presence::detail
