// ZIB's window under a storm of keys while calls come in. A PC with ZIB installed, a small phone
// book and a log of eleven entries; the hotkey opens the window, and then the input's bytes are
// keys (every key the window has a use for, and others), waits, calls from a few numbers (in the
// book, not in it, one whose number never comes) and the telephone set lifted and put down. A call
// may keep the window open: from it until a call that does not, a window the storm closes is
// opened again at once by the hotkey, so that calls come, are received and are logged under it.
// At the end of the input Esc leaves every edit and closes the window, the line is let go and the
// machine runs until ZIB is idle at the DOS prompt. Then:
//   - no handle ZIB opened is left open in the prompt's handle table;
//   - tempor.tmp is gone, the screen it saved is back, and config.zib, if there, is 8 bytes;
//   - the phone book is still a dBASE III table (header and descriptors as they were, the record
//     count matching the size, the 0Dh terminator, every deletion flag a space or "*"), and ZIB's
//     own book reader (`zib book list`) reads it; every field holds what it held or what the
//     window writes (characters the storm can type, spaces, a logged number in PHONE);
//   - the log is the log before with whole entries added at its end; the only other bytes changed
//     are the name texts (bytes 28 to 67) of entries, annotated with F4 from characters the storm
//     can type, filled up with spaces;
//   - every entry added is a stamp, a number placed ("?" for a digit not made out, a 7 for
//     any 2, up to two other digits misread) or "Unknown"/"Unkept ", a space and a name text that is a book NAME's first
//     40 characters, spaces, the count of unkept calls or an annotation;
//   - the entries added are the calls ZIB seized (took the line for: Autolift's, or one answered
//     at the set after it had started ringing), one each and in the order they came: the call's
//     number as above, or "Unknown". A call that rings while a dial holds the line, or that the
//     set answers before ZIB counts it as ringing, is not seized. ZIB has seized a call while its
//     line_held is set, which the storm reads whenever the modem lines change.
// A broken invariant ends the run with a message on stderr and a trap.
//
// One input is one whole machine: the storm is bounded in virtual time, and a call is placed with
// short rings, so an input runs in a fraction of a second.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/pc_setup.h"
#include "app/runner/runner.h"
#include "app/tools/book.h"
#include "support/records_fixture.h"
#include "support/temp_dir.h"
#include "zib/core/resident_image.h"
#include "zib/records/formats.h"

namespace {

using namespace zib;
namespace log_file = records::log_file;
namespace book = records::book;
using test_support::read_file;

// Keys by the names scripts use. The letters are few: a name text or field made of nothing else came
// from the keyboard (every name in the book and the earlier log holds other letters), and they
// spell no command at the prompt, where keys go while the window is closed.
constexpr std::string_view kKeys[] = {
    "Esc",        "Enter",   "Tab",     "Shift+Tab", "Backspace", "Space", "F1",       "F2",  "F3",
    "F4",         "F5",      "F6",      "F7",        "Shift+F7",  "F8",    "F9",       "F10", "Up",
    "Down",       "Left",    "Right",   "PgUp",      "PgDn",      "Home",  "End",      "Ins", "Del",
    "Ctrl+Alt+K", "Shift+1", "Shift+4", "Shift+8",   "Ctrl+[",    "Alt+x", "Shift+Up", "a",   "k",
    "w",          "Shift+w", "x",       "z",         "0",         "1",     "2",        "3",   "4",
    "5",          "6",       "7",       "8",         "9",
};
// The characters those keys give that the window's line editor stores: every character code but
// 0, Enter's and Backspace's (Tab's and Ctrl+['s, control characters as they are, included).
constexpr std::string_view kTypeable = "akwWxz0123456789 !$*\t\x1b";
// And what a logged number may hold besides: the "?" of a digit not made out.
constexpr std::string_view kTypeableOrNumber = "akwWxz0123456789 !$*\t\x1b?";

// The phone book: three records, the last marked deleted, which ZIB shows and finds all the same. The
// first NAME fills its 50 characters, of which the log takes 40; the second holds a "$", where the
// window's text ends.
const std::vector<records::testing::Rec> kBook = {
    {"2334567", "Ann Caller of the book, whose name runs past forty"},
    {"3456789", "Bob $ Phone"},
    {"1112223", "Deleted Record"}};
constexpr std::size_t kDeletedRecord = 2;

std::string entry(std::string_view stamp, std::string_view number, std::string_view name) {
  std::string e = std::string(stamp) + std::string(number) + " " + std::string(name);
  e.resize(log_file::kEntrySize, ' ');
  return e;
}
// Eleven entries: one more than a page, so that the view scrolls and pages from the start.
std::string earlier_log() {
  std::string log;
  for (int i = 0; i < 11; ++i) {
    static constexpr std::string_view kNumbers[] = {"1112223", "Unknown", "7654321", "2334567"};
    std::string_view number = kNumbers[i % 4];
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, " 17-Aug-94 %02d:%02d:00 ", 8 + i / 4, 15 * (i % 4));
    log += entry(stamp, number, number == "1112223" ? "Deleted Record" : number == "2334567" ? "Ann" : "");
  }
  return log;
}
const std::string kEarlierLog = earlier_log();

// The callers. The last sends no number at all, so ZIB's reception fails and logs "Unknown". Any
// two numbers that differ differ in five digits or more, with their 2s taken as 7s too, so an
// entry with its 2s read as 7 and a digit or two misread besides is still its own call's.
struct Caller {
  std::string_view number;
  bool sends = true;
};
constexpr Caller kCallers[] = {{"2334567"}, {"3456789"}, {"1112223"}, {"7654321"},
                               {"5550000"}, {"9999999"}, {"2334567"}, {"0000000", false}};

constexpr pc::Ticks kInstalled = pc::seconds(2);
// Virtual time costs little but for ZIB's loops that poll PIT channel 2: a reception (a tenth of
// a second to half a second under the sanitizers) and the tone bursts into a held line (some 35 ms
// a second held). So the storm is short and its calls few; a window that a call opened is not
// kept long enough to close at the line hold's time-out (1200 ticks, 66 s), which the scenario
// tests show.
constexpr pc::Ticks kStorm = pc::seconds(40);  // virtual time of the storm, at most
constexpr int kMostCalls = 6;
constexpr pc::Ticks kFinish = pc::seconds(90);  // for the finish: ZIB idle by then, or a fault

std::string shown(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      s.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

class Storm {
 public:
  Storm() : pc_(options()), m_(pc_.machine()), dir_(pc_.drive_path() / "zib") {
    // On the CPU thread; the calls are placed between runs, so the latest is the one on the line.
    m_.com(1).on_lines_change([this] {
      if (psp_ != 0 && !calls_.empty() && st().line_held != 0) calls_.back().seized = true;
    });
    std::filesystem::create_directories(dir_);
    auto b = records::testing::make_book(kBook);
    b[book::kHeaderLength + kDeletedRecord * book::kRecordLength] = '*';
    book_before_.assign(b.begin(), b.end());
    write(dir_ / "notebook.dbf", book_before_);
    for (std::size_t k = 0; k < kBook.size(); ++k)
      book_names_.push_back(book_before_.substr(
          book::record_position(static_cast<std::uint32_t>(k)) + book::kName.offset, log_file::kNameLength));
    write(dir_ / "zib.log", kEarlierLog);
    // Show Wind. and Autolift on, the speaker quiet, one dialling attempt, the line seized at the
    // first ring.
    write(dir_ / "config.zib", std::string("\x1F\x1E\x30\x1F\x1F\x0C\x01\x00", 8));
    m_.run_until(kInstalled);
    pc::FarPtr hook = m_.cpu.vector(pc::Machine::uart_vector(1));
    psp_ = static_cast<std::uint16_t>(hook.segment - core::kPspParagraphs);
    if (hook.offset != core::entry_address(psp_, core::Entry::line_event).offset) fail("ZIB did not install");
  }

  void run(const std::uint8_t* data, std::size_t size) {
    key("Ctrl+Alt+K");
    settle(pc::milliseconds(300));
    if (st().window_state != core::WindowState::open) fail("the hotkey did not open the window");
    pc::Ticks end = m_.now() + kStorm;
    for (std::size_t i = 0; i < size && m_.now() < end; ++i) act(data[i]);
    finish();
    if (live_) std::fprintf(stderr, "%s", files_text().c_str());
    check();
  }

 private:
  static app::PcOptions options() {
    app::PcOptions o;
    o.autoexec = {"ZIB 1"};
    return o;
  }
  static void write(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Each action of the storm with ZIB's state before it, for reading a finding: printed with the
  // screen and the log when an invariant breaks, and as it goes with ZIB_STORM_TRACE set.
  void note(std::string_view what) {
    std::string line = state_text(std::string(what)) + "\n";
    trace_ += line;
    if (live_) std::fputs(line.c_str(), stderr);
  }

  std::string files_text() {
    std::string t = "screen:\n";
    for (const auto& line : pc_.screen_lines()) t += "  |" + line + "\n";
    t += "zib.log:\n";
    std::string log = read_file(dir_ / "zib.log");
    for (std::size_t at = 0; at < log.size(); at += log_file::kEntrySize)
      t += "  " + shown(std::string_view(log).substr(at, log_file::kEntrySize)) + "\n";
    return t;
  }

  [[noreturn]] void fail(const std::string& what) {
    if (!live_) std::fprintf(stderr, "%s%s", trace_.c_str(), files_text().c_str());
    std::fprintf(stderr, "fuzz_window: %s\n", what.c_str());
    std::fflush(stderr);
    __builtin_trap();
  }

  core::ResidentState& st() { return core::resident_state_at(m_.memory, psp_); }

  void settle(pc::Ticks dt) { m_.run_until(std::max(typed_, m_.now()) + dt); }

  void key(std::string_view name) {
    auto k = app::parse_key(name);
    if (!k) fail("no key " + std::string(name));
    note(name);
    typed_ = m_.keyboard.type_at(std::max(typed_, m_.now()), *k);
    m_.run_until(typed_ + gap_);
  }

  // Short rings: with Ring count 0 Autolift takes the line in the first, and a caller left to ring
  // gives up after three.
  void call(const Caller& c, bool keep_open) {
    if (tries_ == kMostCalls) return;
    ++tries_;
    keep_open_ = keep_open;
    keep_window_open();
    phone::IncomingCall call;
    call.number = std::string(c.number);
    call.rings = 3;
    call.ring_on = pc::milliseconds(800);
    call.ring_off = pc::milliseconds(1200);
    call.send_delay = pc::milliseconds(42);
    call.send_delay_spread = 0;
    if (!c.sends) call.frames_per_request = 0;
    call.request_wait = pc::seconds(1);
    bool placed = pc_.line().place_call(call);
    if (placed) calls_.push_back({c});
    note((placed ? "call from " : "no call from ") + call.number +
         (keep_open ? ", the window kept open" : ""));
  }

  // While calls keep the window open: the hotkey again when the storm has closed it.
  void keep_window_open() {
    if (keep_open_ && st().window_state == core::WindowState::closed) key("Ctrl+Alt+K");
  }

  // One byte of the input and, while calls keep the window open, the window opened again.
  void act(std::uint8_t b) {
    act_alone(b);
    keep_window_open();
  }

  // One byte of the input: a key, a wait, a call (bit 3: keeping the window open), or the
  // telephone set and the caller.
  void act_alone(std::uint8_t b) {
    constexpr std::size_t kKeyCount = std::size(kKeys);
    if (b < 0xC0) return key(kKeys[b % kKeyCount]);
    if (b < 0xD0) return settle(pc::milliseconds(100) * (b - 0xBF));
    if (b < 0xE0) return call(kCallers[b % std::size(kCallers)], b & 8);
    switch (b & 7) {
      case 0:
        note("handset lifted");
        return pc_.line().lift_handset();
      case 1:
        note("handset down");
        return pc_.line().replace_handset();
      case 2:
        note("caller hangs up");
        return pc_.line().hang_up_caller();
      case 3:  // keys as fast as they can be typed
        gap_ = pc::milliseconds(5);
        return;
      case 4:  // a brisk typist
        gap_ = pc::milliseconds(60);
        return;
      case 5:  // a slow one
        gap_ = pc::milliseconds(400);
        return;
      default:
        return settle(pc::seconds(2));
    }
  }

  bool keys_waiting() {
    auto head = m_.memory.read16(pc::bda::kSegment, pc::bda::kKeyboardHead);
    auto tail = m_.memory.read16(pc::bda::kSegment, pc::bda::kKeyboardTail);
    return head != tail || m_.keyboard.pending() != 0;
  }

  bool idle() {
    const auto& s = st();
    return s.window_state == core::WindowState::closed && s.number_pending == 0 && s.line_held == 0 &&
           s.dial_state == core::DialState::idle && s.unwritten_count == 0 && !keys_waiting() &&
           pc_.dos().indos() != 0 && !m_.foreground_done() &&
           pc_.line().exchange().state() == phone::Exchange::State::idle && !pc_.line().handset_off_hook();
  }

  // Esc until every edit is left and the window closed; a call still ringing rings on until ZIB
  // takes it or the caller gives up; a line ZIB holds or dials on is let go with F10 (in the
  // window the hotkey opens, when none is open), and then the set is put down and the caller hangs
  // up; until ZIB is idle at the prompt.
  void finish() {
    note("finish");
    keep_open_ = false;
    gap_ = pc::milliseconds(100);
    pc::Ticks limit = m_.now() + kFinish;
    while (!idle()) {
      if (m_.now() > limit) fail(state_text("ZIB is not idle at the prompt"));
      const auto& s = st();
      auto line = pc_.line().exchange().state();
      if (s.window_state == core::WindowState::open) {
        key("Esc");
      } else if (line == phone::Exchange::State::ringing) {
        settle(pc::milliseconds(500));
      } else if (s.window_state == core::WindowState::closed &&
                 (s.line_held || s.dial_state != core::DialState::idle)) {
        key("Ctrl+Alt+K");
        settle(pc::milliseconds(200));
        if (st().window_state == core::WindowState::open) key("F10");
      } else {
        pc_.line().replace_handset();
        pc_.line().hang_up_caller();
        settle(pc::milliseconds(500));
      }
    }
  }

  std::string state_text(const std::string& what) {
    const auto& s = st();
    char t[256];
    std::snprintf(t, sizeof t,
                  "%s at %.2f s: window_state %d, number_pending %d, line_held %d, dial_state %d, "
                  "unwritten %d, keys waiting %d, InDOS %d",
                  what.c_str(), pc::to_seconds(m_.now()), static_cast<int>(s.window_state), s.number_pending,
                  s.line_held, static_cast<int>(s.dial_state), s.unwritten_count, keys_waiting(),
                  pc_.dos().indos());
    return t;
  }

  void check() {
    check_handles();
    if (std::filesystem::exists(dir_ / "tempor.tmp")) fail("tempor.tmp is left");
    // The screen under the window came back from tempor.tmp: the window's version is not on it.
    std::string corner;
    for (std::uint16_t col = 66; col < 71; ++col)
      corner.push_back(
          static_cast<char>(m_.memory.read8(st().video_segment, static_cast<std::uint16_t>(2 * col))));
    if (corner == "v0.04") fail("the window's picture is left on the screen");
    if (std::filesystem::exists(dir_ / "config.zib") && std::filesystem::file_size(dir_ / "config.zib") != 8)
      fail("config.zib is " + std::to_string(std::filesystem::file_size(dir_ / "config.zib")) + " bytes");
    check_book();
    check_log();
  }

  void check_handles() {
    for (std::uint16_t psp : {pc_.dos().current_psp(), psp_}) {
      for (std::uint16_t slot = 5; slot < pc::psp::kHandleSlots; ++slot) {
        std::uint8_t v = m_.memory.read8(psp, static_cast<std::uint16_t>(pc::psp::kHandles + slot));
        if (v != pc::psp::kFreeHandle)
          fail("handle " + std::to_string(slot) + " of the PSP at " + std::to_string(psp) +
               " is left open (system file " + std::to_string(v) + ")");
      }
    }
  }

  void check_book() {
    std::string b = read_file(dir_ / "notebook.dbf");
    if (b.size() < book::kHeaderLength + 1 + book::kRecordLength)
      fail("the book is " + std::to_string(b.size()) + " bytes");
    // The header but its record count, and the descriptors, are as they were; ZIB writes neither.
    for (std::size_t i = 0; i < book::kHeaderLength; ++i)
      if ((i < book::kCountOffset || i >= book::kCountOffset + 4) && b[i] != book_before_[i])
        fail("byte " + std::to_string(i) + " of the book's header is changed");
    if (static_cast<std::uint8_t>(b[book::kHeaderLength - 1]) != 0x0D) fail("the book's terminator is gone");
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<std::uint8_t>(b[book::kCountOffset + i]);
    if (b.size() != book::kHeaderLength + std::size_t{book::kRecordLength} * count + 1)
      fail("the book is " + std::to_string(b.size()) + " bytes for " + std::to_string(count) + " records");
    for (std::uint32_t k = 0; k <= count; ++k) {
      char flag = b[book::kHeaderLength + k * book::kRecordLength];
      if (flag != ' ' && flag != '*')
        fail("the deletion flag of record " + std::to_string(k) + " is " + shown(std::string_view(&flag, 1)));
    }
    // Every field holds what it held, or what the window writes: characters the storm typed, spaces,
    // and in PHONE a logged number.
    for (std::uint32_t k = 0; k < count; ++k) {
      for (const book::Field& f : book::kFields) {
        std::string_view now = std::string_view(b).substr(book::record_position(k) + f.offset, f.length);
        bool as_was =
            k < kBook.size() &&
            now == std::string_view(book_before_).substr(book::record_position(k) + f.offset, f.length);
        std::string_view allowed = &f == &book::kPhone ? kTypeableOrNumber : kTypeable;
        if (!as_was && now.find_first_not_of(allowed) != std::string_view::npos)
          fail("field " + std::string(f.name) + " of record " + std::to_string(k) + " holds \"" + shown(now) +
               "\"");
      }
    }
    std::string path = (dir_ / "notebook.dbf").string();
    std::string_view args[] = {"list", path};
    std::ostringstream out, err;
    if (app::tools::book_main(args, out, err) != 0) fail("zib book list refuses the book: " + err.str());
  }

  // A name text the window wrote: characters the storm can type, then spaces.
  static bool annotation(std::string_view name) {
    return name.find_first_not_of(kTypeable) == std::string_view::npos;
  }

  void check_log() {
    std::string log = read_file(dir_ / "zib.log");
    constexpr std::size_t kEntry = log_file::kEntrySize;
    if (log.size() < kEarlierLog.size() || (log.size() - kEarlierLog.size()) % kEntry != 0)
      fail("the log is " + std::to_string(log.size()) + " bytes, from " + std::to_string(kEarlierLog.size()));
    check_seized_calls(std::string_view(log).substr(kEarlierLog.size()));
    for (std::size_t at = 0; at < log.size(); at += kEntry) {
      std::string_view e = std::string_view(log).substr(at, kEntry);
      std::string_view name = e.substr(log_file::kNameOffset);
      std::string where = "entry " + std::to_string(at / kEntry) + " \"" + shown(e) + "\"";
      if (at < kEarlierLog.size()) {
        std::string_view before = std::string_view(kEarlierLog).substr(at, kEntry);
        if (e.substr(0, log_file::kNameOffset) != before.substr(0, log_file::kNameOffset))
          fail(where + " was \"" + shown(before) + "\"");
        if (name != before.substr(log_file::kNameOffset) && !annotation(name))
          fail(where + ": its name text is no annotation");
        continue;
      }
      check_new_entry(e, where);
    }
  }

  // A logged number the caller's: its digits, "?" for one not made out, a 7 for any of its 2s (the
  // detector reads a 2 as 7 under some tone phases, the limiter's product, docs/reception.md; a
  // number may hold several) and up to two other digits read wrong.
  static bool read_as(std::string_view number, const Caller& c) {
    if (!c.sends) return false;
    std::size_t misread = 0;
    for (std::size_t i = 0; i < number.size(); ++i)
      misread += number[i] != c.number[i] && number[i] != '?' && !(c.number[i] == '2' && number[i] == '7');
    return misread <= 2;
  }

  // The entries added, one for each call ZIB seized, in order.
  void check_seized_calls(std::string_view added) {
    std::vector<const Caller*> seized;
    for (const Placed& p : calls_)
      if (p.seized) seized.push_back(&p.caller);
    const std::size_t entries = added.size() / log_file::kEntrySize;
    if (entries != seized.size())
      fail(std::to_string(seized.size()) + " calls seized, " + std::to_string(entries) + " entries added");
    for (std::size_t k = 0; k < entries; ++k) {
      std::string_view number =
          added.substr(k * log_file::kEntrySize + log_file::kNumberOffset, log_file::kNumberLength);
      const Caller& c = *seized[k];
      if (!read_as(number, c) && number != "Unknown")
        fail("entry " + std::to_string(k) + " added, \"" + shown(number) + "\", is not the call from " +
             std::string(c.number) + ", seized call " + std::to_string(k + 1));
    }
  }

  void check_new_entry(std::string_view e, const std::string& where) {
    static constexpr std::string_view kTemplate = " 00-XXX-00 00:00:00 ";
    for (std::size_t i = 0; i < kTemplate.size(); ++i) {
      char t = kTemplate[i], c = e[i];
      bool good = t == '0' ? c >= '0' && c <= '9' : t == 'X' ? c >= 'A' && c <= 'z' : c == t;
      if (!good) fail(where + ": no stamp");
    }
    std::string_view number = e.substr(log_file::kNumberOffset, log_file::kNumberLength);
    bool placed = std::any_of(std::begin(kCallers), std::end(kCallers),
                              [&](const Caller& c) { return read_as(number, c); });
    if (!placed && number != "Unknown" && number != log_file::kUnkeptNumber)
      fail(where + ": no number placed");
    if (e[log_file::kNameOffset - 1] != ' ') fail(where + ": no space after the number");
    std::string_view name = e.substr(log_file::kNameOffset);
    bool named = name == std::string(log_file::kNameLength, ' ') || annotation(name) ||
                 number == log_file::kUnkeptNumber ||
                 std::find(book_names_.begin(), book_names_.end(), name) != book_names_.end();
    if (!named) fail(where + ": its name text is no book name, no annotation");
  }

  app::Pc pc_;
  pc::Machine& m_;
  std::filesystem::path dir_;
  std::uint16_t psp_ = 0;
  std::string book_before_;
  std::vector<std::string> book_names_;  // the first 40 characters of each NAME as it was
  pc::Ticks typed_ = 0;
  int tries_ = 0;  // calls the storm tried to place
  struct Placed {
    Caller caller;
    bool seized = false;
  };
  std::vector<Placed> calls_;  // the calls the exchange took, in order
  bool keep_open_ = false;
  pc::Ticks gap_ = pc::milliseconds(60);
  std::string trace_;
  bool live_ = std::getenv("ZIB_STORM_TRACE") != nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Storm storm;
  storm.run(data, size);
  return 0;
}
