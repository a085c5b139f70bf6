/*
 * Turns an object into the bytes its Serialize writes, and fills an object from such bytes,
 * through a file in memory.
 */
#pragma once
// An object's framework archive as bytes, and back.
#include <string>

#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_file.h"

namespace realtimetest {

inline std::string bytesOf(CMemFile& mem) {
  std::string out(static_cast<size_t>(mem.GetLength()), '\0');
  mem.SeekToBegin();
  mem.Read(out.data(), static_cast<UINT>(out.size()));
  return out;
}

template <typename T>
std::string store(T& object) {
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    object.Serialize(ar);
    // Closing flushes the archive's buffer, so mem holds everything before its length is taken.
    ar.Close();
  }
  return bytesOf(mem);
}

template <typename T>
void load(T& object, const std::string& bytes) {
  CMemFile mem;
  mem.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  // Writing left the position at the end.
  mem.SeekToBegin();
  CArchive ar(&mem, CArchive::load);
  object.Serialize(ar);
}

}  // namespace realtimetest
