// A PC with DOS on a host directory, for running ZIB's record routines the way the resident part
// runs them: on the machine's CPU, inside a DOS process whose PSP holds the four file paths and
// whose handle table the files take slots in. Also builds phone books and reads the files back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "support/temp_dir.h"
#include "zib/core/default_book.h"
#include "zib/core/number_queue.h"
#include "zib/core/program_paths.h"
#include "zib/core/resident_state.h"
#include "zib/records/formats.h"

namespace zib::records::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
inline std::string text(std::span<const std::uint8_t> b) {
  return std::string(b.begin(), b.end());
}

// A book of the default image's header with one record per PHONE given (NAME as given), in the
// form ZIB writes: 322 + 235 x n bytes, trailing 20h.
struct Rec {
  std::string phone;
  std::string name;
};
inline Bytes make_book(const std::vector<Rec>& recs) {
  Bytes b(core::kDefaultBook.begin(), core::kDefaultBook.begin() + book::kHeaderLength);
  for (const Rec& r : recs) {
    Bytes rec(book::kRecordLength, ' ');
    std::copy(r.phone.begin(), r.phone.end(), rec.begin() + 1 + book::kPhone.offset);
    std::copy(r.name.begin(), r.name.end(), rec.begin() + 1 + book::kName.offset);
    b.insert(b.end(), rec.begin(), rec.end());
  }
  b.push_back(' ');
  auto n = static_cast<std::uint32_t>(recs.size());
  for (int i = 0; i < 4; ++i) b[book::kCountOffset + i] = static_cast<std::uint8_t>(n >> (8 * i));
  return b;
}

inline std::uint32_t stored_count(const Bytes& b) {
  return b[4] | (b[5] << 8) | (b[6] << 16) | (std::uint32_t{b[7]} << 24);
}

class RecordsPc {
 public:
  using Routine = std::function<void(pc::Cpu&, core::ResidentState&)>;

  explicit RecordsPc(std::filesystem::path drive_c = {}, pc::MachineConfig mc = {}, pc::DosDate date = {})
      : temp_(drive_c.empty() ? std::make_unique<test_support::TempDir>("zib-records") : nullptr),
        root_(temp_ ? temp_->path : std::move(drive_c)),
        m_(mc),
        dos_(m_, pc::DosConfig{root_, date}) {
    std::filesystem::create_directories(root_ / "zib");
  }
  ~RecordsPc() { m_.stop(); }
  RecordsPc(const RecordsPc&) = delete;
  RecordsPc& operator=(const RecordsPc&) = delete;

  pc::Machine& machine() { return m_; }
  pc::Dos& dos() { return dos_; }
  core::ResidentState& state() { return state_; }

  std::filesystem::path file(std::string_view name) const { return root_ / "zib" / std::string(name); }
  void put(std::string_view name, const Bytes& b) const {
    std::ofstream(file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  Bytes get(std::string_view name) const {
    std::ifstream f(file(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }

  // Runs the routine inside a DOS process, as the resident part runs in the interrupted program's
  // context, and returns when it has ended. One run per machine.
  void run(const Routine& fn) {
    bool done = false;
    m_.start([&] {
      dos_.run_shell([&](pc::Machine& m, pc::Dos&, std::uint16_t psp) {
        state_.psp_segment = psp;
        state_.dos_buffer = {static_cast<std::uint16_t>(psp + 0x10), 0};
        for (const auto& slot : core::kPathSlots) {
          std::string path = "C:\\ZIB\\" + std::string(slot.file_name);
          for (std::size_t i = 0; i <= path.size(); ++i)
            m.memory.write8(psp, static_cast<std::uint16_t>(slot.offset + i),
                            i < path.size() ? static_cast<std::uint8_t>(path[i]) : 0);
        }
        fn(m.cpu, state_);
        done = true;
      });
    });
    for (int i = 0; i < 10000 && !done; ++i) m_.run_for(pc::seconds(10));
    if (!done) throw std::runtime_error("the routine did not end");
  }

  // A received number as the line side delivers it: 7 characters (or "Unknown "), then spaces.
  static void receive(core::ResidentState& st, std::string_view number) {
    std::array<std::uint8_t, core::ResidentState::kBufferSize> b;
    b.fill(' ');
    std::copy(number.begin(), number.end(), b.begin());
    core::push_number(st, b);
  }

 private:
  std::unique_ptr<test_support::TempDir> temp_;  // the drive, unless one was given
  std::filesystem::path root_;
  pc::Machine m_;
  pc::Dos dos_;
  core::ResidentState state_{};
};

}  // namespace zib::records::testing
