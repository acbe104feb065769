// A machine with DOS on a fresh temporary drive C:, and a program's-eye view of INT 21h.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "support/temp_dir.h"

namespace zib::pc::testing {

using test_support::TempDir;

// INT 21h as a program calls it, with its strings and buffers in the program's own memory.
struct DosCaller {
  Machine& m;
  std::uint16_t seg;  // the program's memory after its PSP
  static constexpr std::uint16_t kPath = 0x0000;
  static constexpr std::uint16_t kBuffer = 0x0100;

  DosCaller(Machine& machine, std::uint16_t psp)
      : m(machine), seg(static_cast<std::uint16_t>(psp + psp::kParagraphs)) {}

  // AX for an INT 21h function (int21) with its subfunction or argument in AL.
  static constexpr std::uint16_t ax_of(std::uint8_t function, std::uint8_t al = 0) {
    return static_cast<std::uint16_t>(function << 8 | al);
  }
  Registers call(std::uint16_t ax, Registers r = {}) {
    r.ax = ax;
    m.cpu.interrupt(0x21, r);
    return r;
  }
  Registers with_path(std::uint16_t ax, std::string_view path, Registers r = {}) {
    for (std::size_t i = 0; i < path.size(); ++i)
      m.memory.write8(seg, static_cast<std::uint16_t>(kPath + i), path[i]);
    m.memory.write8(seg, static_cast<std::uint16_t>(kPath + path.size()), 0);
    r.ds = seg;
    r.dx = kPath;
    return call(ax, r);
  }
  Registers create(std::string_view path) { return with_path(ax_of(int21::kCreateFile), path); }
  Registers open(std::string_view path, std::uint8_t mode = 2) {
    return with_path(ax_of(int21::kOpenFile, mode), path);
  }
  Registers remove(std::string_view path) { return with_path(ax_of(int21::kDeleteFile), path); }
  Registers close(std::uint16_t h) {
    Registers r;
    r.bx = h;
    return call(ax_of(int21::kCloseFile), r);
  }
  Registers write(std::uint16_t h, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      m.memory.write8(seg, static_cast<std::uint16_t>(kBuffer + i), static_cast<std::uint8_t>(bytes[i]));
    Registers r;
    r.bx = h;
    r.cx = static_cast<std::uint16_t>(bytes.size());
    r.ds = seg;
    r.dx = kBuffer;
    return call(ax_of(int21::kWriteFile), r);
  }
  // Reads up to n bytes; the bytes read are in `got`.
  Registers read(std::uint16_t h, std::uint16_t n, std::string* got = nullptr) {
    Registers r;
    r.bx = h;
    r.cx = n;
    r.ds = seg;
    r.dx = kBuffer;
    r = call(ax_of(int21::kReadFile), r);
    if (got && !r.carry()) {
      got->clear();
      for (std::uint16_t i = 0; i < r.ax; ++i)
        got->push_back(static_cast<char>(m.memory.read8(seg, static_cast<std::uint16_t>(kBuffer + i))));
    }
    return r;
  }
  Registers seek(std::uint16_t h, std::uint8_t method, std::int32_t offset) {
    Registers r;
    r.bx = h;
    r.cx = static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 16);
    r.dx = static_cast<std::uint16_t>(offset);
    return call(ax_of(int21::kMoveFilePointer, method), r);
  }
  static std::uint32_t position(const Registers& r) { return (std::uint32_t{r.dx} << 16) | r.ax; }
};

class DosTest : public ::testing::Test {
 protected:
  TempDir dir;
  Machine m;
  Dos dos{m, DosConfig{dir.path}};

  ~DosTest() override { m.stop(); }  // the CPU thread runs DOS code: stop it while DOS exists

  // Runs a program as the first process until it has ended (or until the limit).
  void run(Dos::Program p, Ticks limit = seconds(5)) {
    m.start([this, p] { dos.run_shell(p); });
    m.run_until(limit);
  }
};

}  // namespace zib::pc::testing
