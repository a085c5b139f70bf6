#pragma once
// The byte layout of a compiled resource image, shared by the resource
// compiler (which writes it) and the run time (which reads it). Everything is
// little-endian and fixed-width; docs/resources.md describes each record.
// Header-only and free of dependencies: resource-only modules include it.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::res::format {

// The image: a header, the sorted entry table, the name pool, the data.
constexpr char kMagic[4] = {'Z', 'R', 'E', 'S'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 16;  // magic, u16 version, u16 flags, u32 count, u32 image size
constexpr size_t kEntrySize = 16;   // u32 type, u32 name, u32 data offset, u32 data size

// A type or name key: an id below 0x10000, or kNamedKey | offset of an
// upper-case, zero-terminated name in the image. Entries are sorted by
// (type, name), ids before names, ids by value, names bytewise.
constexpr uint32_t kNamedKey = 0x80000000u;
constexpr uint32_t kMaxId = 0xFFFFu;

// Resource types by id; names ("LEXTABLE") are custom types.
constexpr uint16_t kTypeBitmap = 2;
constexpr uint16_t kTypeMenu = 4;
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeString = 6;
constexpr uint16_t kTypeAccelerator = 9;
constexpr uint16_t kTypeRcData = 10;
constexpr uint16_t kTypeGroupIcon = 14;
constexpr uint16_t kTypeToolBar = 241;

// Menu item flags (the values of the MF_* item flags).
constexpr uint16_t kMenuGrayed = 0x0001;
constexpr uint16_t kMenuDisabled = 0x0002;
constexpr uint16_t kMenuChecked = 0x0008;
constexpr uint16_t kMenuPopup = 0x0010;
constexpr uint16_t kMenuBarBreak = 0x0020;
constexpr uint16_t kMenuBreak = 0x0040;
constexpr uint16_t kMenuSeparator = 0x0800;
constexpr uint16_t kMenuHelp = 0x4000;

// Accelerator flags (the values of FVIRTKEY, FSHIFT, FCONTROL, FALT).
constexpr uint16_t kAccelVirtKey = 0x01;
constexpr uint16_t kAccelShift = 0x04;
constexpr uint16_t kAccelControl = 0x08;
constexpr uint16_t kAccelAlt = 0x10;

// A module exports a function of the name kModuleSymbol, of type
// ModuleEntry, that gives its image; the loader looks it up by name. (A
// function, not data: every module has one of that name, and data of one
// name in several objects is what sanitizers take for an ODR violation.)
constexpr uint32_t kModuleRefMagic = 0x5345525Au;  // "ZRES" read as little-endian
struct ModuleRef {
  uint32_t magic;
  uint32_t size;
  const unsigned char* image;
};
using ModuleEntry = const ModuleRef* (*)();
constexpr const char* kModuleSymbol = "zev_resource_module";

inline uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace platform::res::format
