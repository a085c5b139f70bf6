#pragma once
// Security ids and reference texts.
//
// A security id is a 32-bit number in base 40 of at most six characters of
// a price file's name (the symbol for TeleChart 2000 lists): own-format
// names keep the first four characters and the last two counter digits, so
// "abcd0001.SEC" and "abcd0101.SEC" share an id. The list never hands out
// such a second name and always confirms a look-up by id with the file name.
//
// A reference names a security in charts, workspaces and scans: the format
// kind of its list minus one, a blank and the price-file path ("0 ibm0001.SEC"),
// or '~', a blank and a symbol ("~ IBM") for a security known only by symbol.
#include <cstdint>
#include <string>
#include <string_view>

// Format kinds of a security list.
enum : int16_t {
  FORMAT_OWN = 1,
  FORMAT_METASTOCK = 2,
  FORMAT_TELECHART = 4,
  FORMAT_CSI = 8,
  FORMAT_AIQ = 16,
};

// The id of a file name (kind 4: of a symbol); 0 for a null or empty name.
uint32_t securityIdFromFileName(const char* fileName, int16_t kind);
// The file part of a reference: after the leading digits and one white-space
// character; empty for a symbol reference.
std::string referenceFileName(std::string_view reference);
// The symbol of a symbol reference ('~', one optional white space, the
// symbol); empty otherwise.
std::string referenceSymbol(std::string_view reference);
// The leading number of a reference (0 when none).
int32_t referenceKindNumber(std::string_view reference);
