// Every software and hardware interrupt of a whole window session and of long phone-book lookups,
// with the registers given and given back, the times raised and returned, and the bytes each DOS
// read put into memory, and every port access with its time and value, hashed and held against the hash
// recorded before the interrupt and DOS paths were made fast: a change to what a service returns, what it
// costs in virtual time or when a tick comes in shows here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/calls.h"
#include "support/fnv1a.h"
#include "support/records_fixture.h"
#include "support/window_fixture.h"
#include "zib/records/book_lookup.h"
#include "zib/records/dos.h"
#include "zib/records/formats.h"

namespace zib {
namespace {

using test_support::Fnv1a;

void add_registers(Fnv1a& h, const pc::Registers& r) {
  for (std::uint16_t v : {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es, r.flags}) h.add(v);
}

struct Recorder {
  explicit Recorder(pc::Machine& m) : mem(m.memory) {
    m.cpu.on_interrupt([this](const pc::Cpu::InterruptCall& c) { add(c); });
    m.cpu.on_port_access([this](const pc::Cpu::PortAccess& a) {
      ++port_accesses;
      hash.add(a.at);
      hash.add(a.port);
      hash.add(a.value);
      hash.add(a.write);
    });
  }
  void add(const pc::Cpu::InterruptCall& c) {
    ++calls[c.vector];
    hash.add(c.vector);
    add_registers(hash, c.in);
    add_registers(hash, c.out);
    hash.add(c.raised);
    hash.add(c.returned);
    if (c.vector == 0x21 && c.in.ah() == 0x3F && !c.out.carry())
      for (std::uint16_t i = 0; i < c.out.ax; ++i)
        hash.add(mem.read8(c.in.ds, static_cast<std::uint16_t>(c.in.dx + i)));
  }
  pc::Memory& mem;
  Fnv1a hash;
  std::uint64_t calls[256] = {};
  std::uint64_t port_accesses = 0;
};

// A book of n records, the caller 2334567 in the one at `caller`; 5,000 of them are more than the
// DOS drive caches of a file, so a scan through it wraps the cache.
records::testing::Bytes book_with_caller(std::size_t n, std::size_t caller) {
  std::vector<records::testing::Rec> recs(n, {"5550000", "Nobody"});
  for (std::size_t i = 0; i < n; ++i) recs[i].phone = std::to_string(5550000 + i);
  recs[caller] = {"2334567", "Caller"};
  return records::testing::make_book(recs);
}

struct Expected {
  std::uint64_t int16, int21, int08, port_accesses;
  std::uint64_t hash;
};

void expect_recorded(const Recorder& r, const Expected& want) {
  EXPECT_EQ(r.calls[0x16], want.int16);
  EXPECT_EQ(r.calls[0x21], want.int21);
  EXPECT_EQ(r.calls[0x08], want.int08);
  EXPECT_EQ(r.port_accesses, want.port_accesses);
  EXPECT_EQ(r.hash.value(), want.hash)
      << std::hex << "0x" << r.hash.value() << std::dec << " INT 16h " << r.calls[0x16] << ", INT 21h "
      << r.calls[0x21] << ", INT 08h " << r.calls[0x08] << ", ports " << r.port_accesses;
}

// A call seized by Autolift with Show Wind. on: the caller is looked up in a long book, the window
// opens and waits for the first key (halting between looks at the keyboard), is browsed and closed
// with Esc, opened again by the hotkey and browsed, and the hold then runs to its time-out.
TEST(RecordedInterrupts, AWindowSessionOnAHeldCall) {
  using namespace pc::scan;
  window::testing::WindowPc pc{
      {.line = true,
       .files = {{"config.zib", window::testing::config_bytes(window::testing::kAllOptions)},
                 {"notebook.dbf", records::testing::text(book_with_caller(5000, 4990))}}}};
  Recorder rec(pc.m);
  pc.line->place_call(test_support::call_from_2334567());
  pc.run_for(20);
  ASSERT_EQ(pc.state().window_state, core::WindowState::open);
  ASSERT_EQ(pc.state().line_held, 1);
  pc.keys({kDown, kDown, kPgDn, kTab, kUp, kEnter, kTab, kTab, kEsc});
  pc.run_for(5);
  pc.hotkey();
  EXPECT_EQ(pc.state().window_state, core::WindowState::open);
  pc.keys({kTab, kDown, kEnter, kPgUp, kEsc});
  pc.run_for(60);
  EXPECT_EQ(pc.state().window_state, core::WindowState::closed);
  EXPECT_EQ(pc.state().line_held, 0);
  expect_recorded(rec, {2115, 20063, 1566, 16574719, 0x4f873800c5a20414});
}

// Lookups through DOS straight from a routine: the caller near the end of a long book, a number
// that is in no record, and the number of a log entry.
TEST(RecordedInterrupts, LookupsInALongBook) {
  records::testing::RecordsPc pc;
  pc.put("notebook.dbf", book_with_caller(5000, 4998));
  Recorder rec(pc.machine());
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    auto h = records::open_book(cpu, st);
    ASSERT_TRUE(h);
    for (std::string_view number : {"2334567", "1234567", "5554321"}) {
      std::copy(number.begin(), number.end(), st.work_buffer().begin());
      records::lookup_number(cpu, st, *h);
    }
    records::dos::close(cpu, *h);
  });
  expect_recorded(rec, {0, 28647, 182, 182, 0x01db84d40571dcc5});
}

}  // namespace
}  // namespace zib
