// The geometry of notebook.dbf that the resident block's record positions are counted in; the
// fields and the checks against the default book are in records/formats.h.
#pragma once

#include <cstdint>

namespace zib::records::book {

inline constexpr std::uint32_t kHeaderLength = 321;                  // 32-byte header, 9 descriptors, 0Dh
inline constexpr std::uint32_t kRecordLength = 235;                  // deletion flag included
inline constexpr std::uint32_t kFirstRecordPos = kHeaderLength + 1;  // PHONE of record 0

}  // namespace zib::records::book
