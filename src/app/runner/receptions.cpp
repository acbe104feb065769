#include "app/runner/receptions.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/drive.h"
#include "zib/core/resident_image.h"
#include "zib/core/resident_state.h"
#include "zib/records/formats.h"

namespace zib::app::runner {

namespace {

constexpr pc::Ticks kLookEvery = pc::milliseconds(100);

}  // namespace

ReceptionLog::ReceptionLog(Pc& pc, const std::filesystem::path& path)
    : pc_(pc), out_(path), timer_(pc.machine().scheduler) {
  if (!out_) throw std::runtime_error("cannot write " + path.string());
  timer_.at(pc_.machine().now() + kLookEvery, [this] { look(); });
}

void ReceptionLog::look() {
  pc::Machine& m = pc_.machine();
  timer_.at(m.now() + kLookEvery, [this] { look(); });
  if (!zib_log_) {
    auto at = pc_.dos().drive().resolve(zib_dos_path(core::kLogPath));
    if (!at.ok() || at.kind != pc::HostDrive::Kind::kFile) return;
    zib_log_ = at.host;
  }
  namespace layout = records::log_file;
  std::error_code ec;
  const std::uintmax_t entries = std::filesystem::file_size(*zib_log_, ec) / layout::kEntrySize;
  if (ec || entries <= entries_) return;
  std::ifstream f(*zib_log_, std::ios::binary);
  std::string log{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};

  // ZIB's resident part, behind the serial port's vector (see zib decode).
  const pc::FarPtr hook = m.cpu.vector(pc::Machine::uart_vector(pc_.options().line_port));
  const auto psp = static_cast<std::uint16_t>(hook.segment - core::kPspParagraphs);
  std::string stored = "-";
  if (hook.offset == core::entry_address(psp, core::Entry::line_event).offset) {
    const core::ResidentState& st = core::resident_state_at(m.memory, psp);
    const std::size_t n = std::min<std::size_t>(st.symbol_count, st.symbol_buffer.size());
    if (n > 0)
      stored.assign(st.symbol_buffer.begin(), st.symbol_buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // The symbols since the last look, from the end of the timeline (a long run keeps its last
  // minute only).
  std::string sent;
  const phone::Timeline& t = pc_.line().timeline();
  for (auto e = t.rbegin(); e != t.rend() && e->time > looked_; ++e)
    if (e->kind == phone::EventKind::symbol_sent) sent.insert(sent.begin(), static_cast<char>(e->value));
  looked_ = m.now();

  char when[32];
  std::snprintf(when, sizeof when, "%.3f", pc::to_seconds(m.now()));
  for (std::uintmax_t e = entries_; e < entries; ++e) {
    std::string number = log.substr(e * layout::kEntrySize + layout::kNumberOffset, layout::kNumberLength);
    while (!number.empty() && number.back() == ' ') number.pop_back();
    out_ << when << " logged " << number << " stored " << stored << " sent " << (sent.empty() ? "-" : sent)
         << "\n";
  }
  out_.flush();
  entries_ = entries;
}

}  // namespace zib::app::runner
