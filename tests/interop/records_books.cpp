// records_books DIR COMMAND [NUMBER]: ZIB's own file routines on a simulated PC whose drive C: is
// the host directory DIR, with ZIB's files in C:\ZIB (DIR/zib). For the interoperability test:
//   create          writes the default phone book, as the installer does when there is none
//   append NUMBER   appends a record for the 7-character number, as the window's Ins key does
//   lookup NUMBER   prints "found P" or "not found P", P the record position the lookup gave
//   call NUMBER     records a received call: one entry more in zib.log
#include <cstdio>
#include <string>
#include <string_view>

#include "support/records_fixture.h"
#include "zib/records/book_lookup.h"
#include "zib/records/call_recorder.h"
#include "zib/records/dos.h"
#include "zib/records/formats.h"

using namespace zib;

namespace {

void create_default_book(pc::Cpu& cpu, core::ResidentState& st) {
  auto h = records::dos::create(cpu, {st.psp_segment, core::kNotebookPath});
  if (!h) throw std::runtime_error("cannot create the book");
  // In one write from the program's own memory, behind the transfer area.
  pc::FarPtr image{static_cast<std::uint16_t>(st.dos_buffer.segment + 0x100), 0};
  cpu.memory().write_block(image.segment, image.offset, core::kDefaultBook);
  pc::Registers r;
  r.ax = 0x4000;
  r.bx = *h;
  r.cx = static_cast<std::uint16_t>(core::kDefaultBook.size());
  r.ds = image.segment;
  r.dx = image.offset;
  cpu.interrupt(0x21, r);
  records::dos::close(cpu, *h);
}

std::uint16_t open_book_for_window(pc::Cpu& cpu, core::ResidentState& st) {
  auto h = records::open_book(cpu, st);
  if (!h) throw std::runtime_error("cannot open the book");
  st.last_record_pos =
      records::book::last_record_position(*records::dos::seek(cpu, *h, records::dos::Whence::kEnd, 0));
  return *h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: records_books DIR create|append N|lookup N|call N\n");
    return 2;
  }
  std::string_view command = argv[2];
  std::string number = argc > 3 ? argv[3] : "";
  number.resize(7, ' ');
  std::string out;
  try {
    records::testing::RecordsPc pc(argv[1]);
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      std::copy(number.begin(), number.end(), st.work_buffer().begin());
      if (command == "create") {
        create_default_book(cpu, st);
      } else if (command == "append") {
        auto h = open_book_for_window(cpu, st);
        std::array<std::uint8_t, 7> chars;
        std::copy(number.begin(), number.end(), chars.begin());
        if (!records::append_book_record(cpu, st, h, chars)) throw std::runtime_error("append refused");
        records::dos::close(cpu, h);
      } else if (command == "lookup") {
        auto h = open_book_for_window(cpu, st);
        auto r = records::lookup_number(cpu, st, h);
        out = (r.found ? "found " : "not found ") + std::to_string(r.pos);
        records::dos::close(cpu, h);
      } else if (command == "call") {
        records::testing::RecordsPc::receive(st, number);
        records::record_call(cpu, st);
        if (st.unwritten_count != 0) throw std::runtime_error("the entry was not written");
      } else {
        throw std::runtime_error("unknown command");
      }
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "records_books: %s\n", e.what());
    return 1;
  }
  if (!out.empty()) std::printf("%s\n", out.c_str());
  return 0;
}
