// The fault sweep: one scenario of calls, window use, a book edit and dialling, run again and again
// with its Nth DOS file call failing (an error code, a short write, a full disk), for every N the
// scenario makes. Whatever fails, nothing logged before is lost or changed, every call is in the log
// in order or counted as not kept, no handle stays open, the window's screen file is gone, the book
// is a table whose count names no record it does not hold, the one dial let run has gone out whole
// and the one stopped has not, the line is back on hook and the machine is back at the prompt,
// waiting for a line. (The screen itself is not checked: with the disk full the window's screen
// image cannot be saved whole, so the window leaves its own picture.)
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/pc_setup.h"
#include "app/runner/runner.h"
#include "support/temp_dir.h"
#include "zib/records/formats.h"

namespace zib::app {
namespace {

using Fault = pc::Dos::FileFault;
using test_support::read_file;
namespace log_file = records::log_file;

const std::string kEarlier = std::string(" 01-Jan-95 08:00:00 1112223 Logged before") + std::string(27, ' ') +
                             std::string(" 01-Jan-95 09:00:00 Unknown ") + std::string(40, ' ');
const std::vector<std::string> kCallers = {"2334567", "3456789", "7654321"};
// Dialled from the dial pane and let run: the exchange answers it busy, which ends the one attempt
// of Retr. Dial 1. The dial from the log pane is stopped by F10 while it waits for dial tone, so
// none of its digits goes out.
const std::string kDialled = "21";
// Typed into the NAME of a record added with Ins in the book pane, before the dial.
const std::string kAdded = "Added in the sweep";

struct Outcome {
  std::string log;
  std::string book;
  std::vector<std::string> open_handles;  // "slot: file number" of the prompt's table
  bool screen_file_left = false;
  bool at_prompt = false;
  std::uint64_t file_calls = 0;
  std::vector<std::string> dialled;  // the digits of each outgoing call the exchange counted
  bool on_hook = false;              // nothing loops the line, and the exchange is idle
  bool stopped_dial_waited = false;  // the dial stopped by F10 had the line, waiting for dial tone
  bool book_edited = false;          // the book pane was reached and the record added and typed
  std::vector<std::string> wrong;    // a window that did not open, a pane not reached, a dial astray
};

Outcome run_scenario(Fault kind, std::uint64_t at) {
  Pc pc({});
  auto zib_dir = pc.drive_path() / "zib";
  std::filesystem::create_directories(zib_dir);
  std::ofstream(zib_dir / "zib.log", std::ios::binary) << kEarlier;

  auto& m = pc.machine();
  phone::DialBehaviour busy;
  busy.outcome = phone::Outcome::busy;
  pc.line().set_number(kDialled, busy);
  Outcome o;
  pc::Ticks typing = 0;
  auto keys = [&](std::initializer_list<std::string_view> names) {
    for (auto n : names) typing = m.keyboard.type_at(std::max(typing, m.now()), *parse_key(n));
  };
  auto text = [&](std::string_view t) {
    for (char c : t) typing = m.keyboard.type_at(std::max(typing, m.now()), *pc::keystroke_for(c));
  };
  auto call = [&](const std::string& number) {
    phone::IncomingCall c;
    c.number = number;
    c.start = phone::StartMode::at_answer;
    EXPECT_TRUE(pc.line().place_call(c)) << number;
  };
  struct Step {
    double at;
    std::function<void()> act;
  };
  // The window by the hotkey at the prompt: open once the cursor has gone (the picture of an
  // earlier window may still be on the screen, when the disk was full at its closing).
  auto open_window = [&](const char* what) {
    keys({"Ctrl+Alt+K"});
    m.run_until(typing + pc::milliseconds(300));
    if (m.video.cursor_visible()) o.wrong.push_back(std::string("the window for ") + what);
    return !m.video.cursor_visible();
  };
  // Tab until the help line names the pane. The window reopens on the pane that had the keyboard
  // when it last closed, and Tab passes over a pane whose file did not open, so under a fault no
  // count of Tabs is sure; the help line is.
  auto focus = [&](std::string_view help) {
    auto shows = [&] { return m.video.row_text(23).substr(23, help.size()) == help; };
    for (int tabs = 0; tabs < 4 && !shows(); ++tabs) {
      keys({"Tab"});
      m.run_until(typing + pc::milliseconds(200));
    }
    return shows();
  };
  auto lift_and_replace = [&] {
    pc.line().lift_handset();
    m.run_until(m.now() + pc::seconds(1));
    pc.line().replace_handset();
    pc.line().hang_up_caller();
  };
  const Step steps[] = {
      {1, [&] { text("ZIB 1"), keys({"Enter"}); }},
      {2, [&] { pc.dos().fail_file_call(kind, pc.dos().file_calls() + at); }},
      {3, [&] { call(kCallers[0]); }},  // logged, and the window opens by itself
      {15, lift_and_replace},
      {17,
       [&] {
         keys({"Down", "Up", "Tab", "Tab", "Down", "Up", "Esc"});
       }},
      {20, [&] { keys({"Ctrl+Alt+K"}); }},
      {21, [&] { call(kCallers[1]); }},  // logged under the open window
      {33, lift_and_replace},
      {35,
       [&] {
         keys({"PgDn", "End", "Home", "Esc"});
       }},
      {37, [&] { call(kCallers[2]); }},
      {49, lift_and_replace},  // the window has opened by itself
      {51,
       [&] {
         keys({"Tab", "PgDn", "Tab", "PgUp", "Tab", "Down", "Esc"});
       }},
      {60, [&] { pc.dos().drive().faults() = {}; }},  // a full disk has room again
      {62, [&] { keys({"Esc"}); }},
      // A record added to the book and its NAME typed (when the book opened this time); then a
      // number typed in the dial pane; the window closes and the dial goes on at the prompt until
      // the busy tone ends it.
      {63,
       [&] {
         if (!open_window("the edit and the typed dial")) return;
         if (focus("F3-Dial F4-Edit F7-Search <INS>-Add")) {
           keys({"Ins", "F4"}), text(kAdded), keys({"Enter"});
           o.book_edited = true;
         }
         if (focus("F4-Edit & Dial")) {
           keys({"F4"}), text(kDialled), keys({"Enter"});
         } else {
           o.wrong.push_back("the dial pane");
         }
         keys({"Esc"});
       }},
      // The first entry's number dialled from the log pane (from the dial pane when the log did
      // not open this time), and F10 while ZIB waits for dial tone.
      // 14 s after it was typed, time for a dial-tone wait that misses a tick or two of the tone.
      {77,
       [&] {
         if (pc.line().looped()) o.wrong.push_back("the typed dial still on the line at 77 s");
         if (!open_window("the stopped dial")) return;
         if (focus("F3-Dial F4-Edit F7-Search <INS>-Write")) {
           keys({"F3"});
         } else if (focus("F4-Edit & Dial")) {
           keys({"F4"}), text("35"), keys({"Enter"});
         } else {
           o.wrong.push_back("the log and the dial pane");
         }
       }},
      // The dial starts with the pause the last one left (20 ticks), lets the line go for 21 and
      // seizes it 2.3 s after F3; the dial tone is confirmed 3.9 s later.
      {80.5,
       [&] {
         o.stopped_dial_waited = pc.line().exchange().state() == phone::Exchange::State::dial_tone;
         keys({"F10", "Esc"});
       }},
  };
  for (const Step& s : steps) {
    m.run_until(std::max(m.now(), pc::seconds(s.at)));
    s.act();
  }
  m.run_until(pc::seconds(83));
  o.dialled = pc.line().dialled();
  o.on_hook = !pc.line().looped() && pc.line().exchange().state() == phone::Exchange::State::idle;
  o.file_calls = pc.dos().file_calls();
  o.log = read_file(zib_dir / "zib.log");
  o.book = read_file(zib_dir / "notebook.dbf");
  // A delete that fails leaves the file, and nothing can take it away.
  o.screen_file_left = std::filesystem::exists(zib_dir / "tempor.tmp") &&
                       pc.dos().faulted_function() != pc::int21::kDeleteFile;
  // The prompt waits for a line inside DOS's console input, InDOS set: the foreground came back.
  o.at_prompt = pc.dos().indos() != 0 && !m.foreground_done();

  std::uint16_t psp = pc.dos().current_psp();
  for (std::uint16_t slot = 5; slot < 20; ++slot) {
    std::uint8_t v = m.memory.read8(psp, static_cast<std::uint16_t>(pc::psp::kHandles + slot));
    if (v != pc::psp::kFreeHandle) o.open_handles.push_back(std::to_string(slot) + ": " + std::to_string(v));
  }
  return o;
}

// The numbers of the entries after the earlier ones, with the count entries' calls as "lost N".
std::vector<std::string> logged_calls(const std::string& log) {
  std::vector<std::string> out;
  for (std::size_t at = kEarlier.size(); at + log_file::kEntrySize <= log.size();
       at += log_file::kEntrySize) {
    std::string number = log.substr(at + log_file::kNumberOffset, log_file::kNumberLength);
    out.push_back(number == log_file::kUnkeptNumber ? "lost" : number);
  }
  return out;
}

// The book as a dBASE table: the header ZIB made (the count aside) as it was; the count that of
// the whole records in the file, or one short of it when the count's own write failed (a reader then
// misses the new record, but never reads one that is not there); record 0 as it was, or with the
// NAME typed when Ins added nothing, since record 0 was then the one on the screen; a record added
// holding nothing but spaces and, if its typing got there, the NAME typed. Empty when it is all so.
std::string book_fault(const std::string& book) {
  namespace b = records::book;
  const std::string made(core::kDefaultBook.begin(), core::kDefaultBook.end());
  const std::size_t after_count = b::kCountOffset + 4;
  if (book.size() < b::kHeaderLength + b::kRecordLength)
    return "the book cut to " + std::to_string(book.size()) + " bytes";
  if (book.compare(0, b::kCountOffset, made, 0, b::kCountOffset) != 0 ||
      book.compare(after_count, b::kHeaderLength - after_count, made, after_count,
                   b::kHeaderLength - after_count) != 0)
    return "the header changed";
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < 4; ++i)
    count |= std::uint32_t{static_cast<unsigned char>(book[b::kCountOffset + i])} << (8 * i);
  std::size_t whole = (book.size() - b::kHeaderLength) / b::kRecordLength;
  if (count != whole && count + 1 != whole)
    return "the count says " + std::to_string(count) + " records, the file holds " + std::to_string(whole);
  if (whole > 2) return std::to_string(whole) + " records";
  // The record as it was, with the NAME typed, or with the first half of the typed NAME (a write
  // that took half its bytes).
  auto as_typed = [](const std::string& record) {
    std::string name = kAdded + std::string(b::kName.length - kAdded.size(), ' ');
    std::string whole_name = record, half_name = record;
    whole_name.replace(1 + b::kName.offset, b::kName.length, name);
    half_name.replace(1 + b::kName.offset, b::kName.length / 2, name.substr(0, b::kName.length / 2));
    return std::vector<std::string>{record, whole_name, half_name};
  };
  auto one_of = [](const std::string& r, const std::vector<std::string>& forms) {
    return std::find(forms.begin(), forms.end(), r) != forms.end();
  };
  std::string first = book.substr(b::kHeaderLength, b::kRecordLength);
  std::string made_first = made.substr(b::kHeaderLength, b::kRecordLength);
  if (first != made_first && !(whole == 1 && one_of(first, as_typed(made_first))))
    return "record 0 holds \"" + first + "\"";
  if (whole == 2) {
    std::string added = book.substr(b::kHeaderLength + b::kRecordLength, b::kRecordLength);
    if (!one_of(added, as_typed(std::string(b::kRecordLength, ' '))))
      return "the added record holds \"" + added + "\"";
  }
  return {};
}

void expect_sound(const Outcome& o, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_GE(o.log.size(), kEarlier.size());
  EXPECT_EQ(o.log.substr(0, kEarlier.size()), kEarlier) << "what was logged before is as it was";
  EXPECT_EQ(o.log.size() % log_file::kEntrySize, 0u);
  EXPECT_EQ(logged_calls(o.log), kCallers);
  EXPECT_TRUE(o.open_handles.empty()) << o.open_handles.front();
  EXPECT_FALSE(o.screen_file_left);
  EXPECT_TRUE(o.at_prompt);
  EXPECT_EQ(o.dialled, std::vector<std::string>{kDialled})
      << "the typed number went out, the stopped one did not";
  EXPECT_TRUE(o.on_hook);
  EXPECT_EQ(book_fault(o.book), "");
  EXPECT_TRUE(o.wrong.empty()) << o.wrong.front();
}

// One part of a sweep: the calls first + i x parts strides apart, so that the parts of a kind run
// as tests of their own in parallel and together try every call the kind tries.
struct Part {
  Fault kind;
  std::uint64_t index;
  std::uint64_t parts;
};

class FaultSweep : public ::testing::TestWithParam<Part> {};

// Under the sanitizers a scenario runs some twenty times slower: there the sweep takes every
// seventh call (a stride that meets every kind of call of the scenario over the three kinds), and
// the optimised build sweeps them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kSanitizedStride = 7;
#else
constexpr std::uint64_t kSanitizedStride = 1;
#endif

// Every call fails with an error code in turn; the short write and the full disk, which strike only
// writes, at every fourth call, to keep the sweep to seconds. The error kind, four times the work,
// is split in three parts, so that no one test outlasts its time-out on a machine of two cores.
TEST_P(FaultSweep, EveryFileCallOfTheScenarioFailingInTurn) {
  const Part part = GetParam();
  Outcome clean = run_scenario(Fault::kNone, 0);
  expect_sound(clean, "no fault");
  // Under a fault F3's read of the number may fail, and then it dials nothing.
  EXPECT_TRUE(clean.stopped_dial_waited);
  EXPECT_TRUE(clean.book_edited);
  EXPECT_EQ(clean.book.size(), core::kDefaultBook.size() + records::book::kRecordLength);
  EXPECT_EQ(clean.book[records::book::kCountOffset], 2) << "two records counted";
  ASSERT_GT(clean.file_calls, 20u);
  std::uint64_t stride = (part.kind == Fault::kError ? 1 : 4) * kSanitizedStride;
  for (std::uint64_t n = 1 + part.index * stride; n <= clean.file_calls; n += part.parts * stride)
    expect_sound(run_scenario(part.kind, n), "the fault at file call " + std::to_string(n));
}

std::string label(const Part& p) {
  std::string kind = p.kind == Fault::kError        ? "Error"
                     : p.kind == Fault::kShortWrite ? "ShortWrite"
                                                    : "DiskFull";
  return p.parts == 1 ? kind : kind + std::to_string(p.index + 1) + "of" + std::to_string(p.parts);
}
void PrintTo(const Part& p, std::ostream* os) {
  *os << label(p);
}
std::string part_name(const ::testing::TestParamInfo<Part>& i) {
  return label(i.param);
}
INSTANTIATE_TEST_SUITE_P(Kinds, FaultSweep,
                         ::testing::Values(Part{Fault::kError, 0, 3}, Part{Fault::kError, 1, 3},
                                           Part{Fault::kError, 2, 3}, Part{Fault::kShortWrite, 0, 1},
                                           Part{Fault::kDiskFull, 0, 1}),
                         part_name);

}  // namespace
}  // namespace zib::app
