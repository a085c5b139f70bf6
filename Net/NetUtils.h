#pragma once
// Windows Sockets helpers for the message stream and the client core, and
// the network log that every network module writes.
//
// Addresses are IPv4 values in network byte order (as inet_addr gives them:
// the first octet in the lowest byte); ports are in host order.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/winsock.h"

using winsock::SOCKET;

// Asks for Windows Sockets major.minor. 0, the start-up error, or 10092 when
// the granted version differs (after cleaning up again).
int NetStartup(int minor, int major);
// Closes every datagram socket (with close events), the datagram window,
// the message stream and Windows Sockets.
void NetShutdown();
// Frees what the stream and datagram modules keep for themselves, for a
// library that holds them as it unloads, after NetShutdown.
void NetRelease();

void NetCloseSocket(SOCKET s);
// An internet socket of the type (SOCK_STREAM or SOCK_DGRAM) with address
// reuse, broadcast (datagram) or linger 0 (stream), bound to the address and
// port; INVALID_SOCKET on any failure.
SOCKET NetCreateBoundSocket(int type, uint16_t port, uint32_t localAddr);
bool NetSetNoDelay(SOCKET s, bool on);
bool NetLocalAddress(SOCKET s, uint32_t* addr, uint16_t* port = nullptr);
// The first address of the host's own name, or 0.
uint32_t NetOwnHostAddress();
// Every address of the host's own name; empty when the name is unknown.
std::vector<uint32_t> NetOwnHostAddressList();
uint32_t NetParseAddress(const char* dotted);
// Dotted text in a buffer shared by every call ("" when not formattable).
const char* NetFormatAddress(uint32_t addr);
winsock::sockaddr_in NetFillAddress(uint32_t addr, uint16_t port);
// Pairs of characters to bytes, high digit first: '0'-'9' 0-9, letters
// 10-35 (either case), anything else 255.
void NetHexToBytes(const char* text, uint8_t* out, int count);

// The byte count; 0 when the socket would block; -1 on any other error and
// when the peer closed.
int NetReceive(SOCKET s, void* buffer, int size);
// Sends until everything is gone; what was sent so far when the socket
// would block; -1 on any other error.
int NetSend(SOCKET s, const void* data, int length);

// Level 0 writes nothing; else lines of a level up to it are written.
void NetSetLoggingLevel(int level);
int NetLoggingLevel();
void NetSetLogFile(const std::string& path);  // up to 299 characters
const std::string& NetLogFile();
constexpr int kNetCurrentError = -999;
// "NetLog (WSA Err: %d), %s. File %s: line %d.\n" under the level rule.
void NetLog(int level, bool suppress, const char* file, int line, const char* text, int error);
// The log writer: date and time, ": ", the text; appended to the log file
// (when set) and written to the debugger output.
void NetWriteLogLine(const std::string& text);

// Debugger output: by default standard error when ZEV_DEBUG_OUTPUT is set;
// tests install their own sink.
using NetDebugSink = void (*)(const char* text);
NetDebugSink NetSetDebugSink(NetDebugSink sink);
void NetDebugOutput(const char* text);
