// DOS's date and time: the boot date, advanced whenever the BIOS has flagged a midnight, and the
// time of day from the BIOS tick count (18.2 ticks a second, 1,573,040 ticks a day).
#include <chrono>

#include "pc/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace zib::pc {

namespace {
std::chrono::sys_days days_of(const DosDate& d) {
  return std::chrono::year{d.year} / std::chrono::month{static_cast<unsigned>(d.month)} /
         std::chrono::day{static_cast<unsigned>(d.day)};
}

// Hundredths of a second since midnight for a tick count.
std::uint32_t hundredths(std::uint32_t ticks) {
  return static_cast<std::uint32_t>(std::uint64_t{ticks} * kPitClocksPerTimerTick * 100 / kPitHz);
}
}  // namespace

void Dos::roll_date() {
  // DOS takes the flag and clears it; it counts one day however many midnights have passed.
  if (mem_.read8(bda::kSegment, bda::kMidnightFlag) == 0) return;
  mem_.write8(bda::kSegment, bda::kMidnightFlag, 0);
  std::chrono::year_month_day next{days_of(date_) + std::chrono::days{1}};
  date_ = {static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
           static_cast<int>(static_cast<unsigned>(next.day()))};
}

void Dos::get_date(Registers& r) {
  roll_date();
  r.cx = static_cast<std::uint16_t>(date_.year);
  r.set_dh(static_cast<std::uint8_t>(date_.month));
  r.set_dl(static_cast<std::uint8_t>(date_.day));
  r.set_al(static_cast<std::uint8_t>(std::chrono::weekday{days_of(date_)}.c_encoding()));  // 0 = Sunday
}

void Dos::get_time(Registers& r) {
  roll_date();
  std::uint32_t cs = hundredths(m_.bios.tick_count());
  r.set_ch(static_cast<std::uint8_t>(cs / 360000));
  r.set_cl(static_cast<std::uint8_t>(cs / 6000 % 60));
  r.set_dh(static_cast<std::uint8_t>(cs / 100 % 60));
  r.set_dl(static_cast<std::uint8_t>(cs % 100));
}

// DOS 3.3 keeps dates from 1980 to 2099; anything else is refused with AL = FFh.
void Dos::set_date(Registers& r) {
  DosDate d{r.cx, r.dh(), r.dl()};
  std::chrono::year_month_day ymd{std::chrono::year{d.year},
                                  std::chrono::month{static_cast<unsigned>(d.month)},
                                  std::chrono::day{static_cast<unsigned>(d.day)}};
  if (d.year < 1980 || d.year > 2099 || !ymd.ok()) {
    r.set_al(0xFF);
    return;
  }
  roll_date();
  date_ = d;
  r.set_al(0);
}

// The clock device sets the BIOS tick count, as INT 1Ah AH=01h does, and a midnight that was
// flagged but not yet counted belongs to the old time.
void Dos::set_time(Registers& r) {
  if (r.ch() > 23 || r.cl() > 59 || r.dh() > 59 || r.dl() > 99) {
    r.set_al(0xFF);
    return;
  }
  roll_date();
  std::uint64_t cs = ((std::uint64_t{r.ch()} * 60 + r.cl()) * 60 + r.dh()) * 100 + r.dl();
  auto ticks = static_cast<std::uint32_t>(cs * kPitHz / (kPitClocksPerTimerTick * 100));
  mem_.write32(bda::kSegment, bda::kTickCount, ticks);
  r.set_al(0);
}

std::int64_t Dos::clock_seconds() {
  roll_date();
  auto day = days_of(date_).time_since_epoch().count();
  return std::int64_t{day} * 86400 + hundredths(m_.bios.tick_count()) / 100;
}

}  // namespace zib::pc
