// ZIB's own view of the PC (core/platform.h) held against the simulator, fact by fact: the values
// the simulator names are compared with its names, the rest with what the simulated machine does
// (which vector DOS and the BIOS sit on, where a UART's interrupt arrives, what a mode byte does).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mono_look.h"
#include "pc/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "support/dos_fixture.h"
#include "zib/core/platform.h"

namespace zib::core {
namespace {

struct Fact {
  std::string_view name;
  unsigned zib;
  unsigned machine;
};

std::vector<std::string> disagreements(const std::vector<Fact>& facts) {
  std::vector<std::string> out;
  for (const Fact& f : facts)
    if (f.zib != f.machine)
      out.push_back(std::string(f.name) + ": ZIB " + std::to_string(f.zib) + ", the PC " +
                    std::to_string(f.machine));
  return out;
}

// The look a monochrome display gives an attribute byte (app/mono_look.h models it), as bits:
// 1 nothing shown, 2 underlined, 4 reverse, 8 bright; 0 is plain normal text.
unsigned mda_look(std::uint8_t attribute) {
  const app::MonoLook l = app::mono_look(attribute, false);
  return (l.invisible ? 1u : 0u) | (l.underline ? 2u : 0u) | (l.reverse ? 4u : 0u) | (l.bright ? 8u : 0u);
}

// The vector whose handler is at `handler`, or 256.
unsigned vector_of(const pc::Cpu& cpu, pc::FarPtr handler) {
  for (unsigned v = 0; v < 256; ++v)
    if (cpu.vector(static_cast<std::uint8_t>(v)) == handler) return v;
  return 256;
}

class StatusLine final : public pc::ModemConnection {
 public:
  void modem_control(bool, bool) override {}
  pc::ModemInputs modem_inputs() override { return inputs; }
  pc::ModemInputs inputs;
};

// The vector on which a modem-status change of COM`com` arrives when ZIB opens the way as the
// installer does (IER, OUT2, the PIC mask), or 256 when it arrives nowhere.
unsigned serial_vector(int com) {
  pc::Machine m;
  StatusLine line;
  m.com(com).connect(&line);
  unsigned seen = 256;
  for (std::uint8_t v = 0x08; v < 0x10; ++v)
    m.cpu.set_vector(v, m.cpu.define_code({0x5000, v}, [&m, &seen, v](pc::Registers&) {
      seen = v;
      m.cpu.out(port::kPicCommand, pic::kNonSpecificEoi);
    }));
  const std::uint16_t mcr = kSerialPorts[static_cast<std::size_t>(com - 1)].mcr_port;
  m.start([&] {
    m.cpu.out(ier_port_of(mcr), uart::kIerModemStatus);
    m.cpu.out(mcr, mcr_bit::kOut2);
    m.cpu.out(port::kPicMask, pic::kAllIrqsEnabled);
    for (;;) m.cpu.spend(pc::microseconds(10));
  });
  m.run_for(pc::milliseconds(1));
  line.inputs.dcd = true;
  m.com(com).inputs_changed();
  m.run_for(pc::milliseconds(1));
  m.stop();
  return seen;
}

// What the simulated PIC gives on port 20h after each of ZIB's read selections, and the ISR while
// the timer's interrupt is served: {IRR read, ISR read, ISR in the timer handler}.
struct PicReads {
  unsigned irr, isr, in_timer;
};
PicReads pic_reads() {
  pc::Machine m;
  PicReads r{};
  m.pic.write(port::kPicMask, 0xFF);
  m.pic.set_line(4, true);  // requested, masked: in the IRR, never in service
  m.pic.write(port::kPicCommand, pic::kReadIrr);
  r.irr = m.pic.read(port::kPicCommand) == m.pic.irr() && m.pic.irr() != m.pic.isr() ? m.pic.irr() : 0;
  m.pic.write(port::kPicCommand, pic::kReadIsr);
  r.isr = m.pic.read(port::kPicCommand) == m.pic.isr() ? m.pic.irr() : 0;
  m.pic.set_line(4, false);
  auto prev = m.cpu.vector(vector::kTimer);
  m.cpu.set_vector(vector::kTimer, m.cpu.define_code({0x5000, 0x80}, [&](pc::Registers& regs) {
    m.cpu.out(port::kPicCommand, pic::kReadIsr);
    r.in_timer = m.cpu.in(port::kPicCommand);
    m.cpu.set_vector(vector::kTimer, prev);
    m.cpu.chain(prev, regs);
  }));
  m.start([&] {
    m.cpu.out(port::kPicMask, pic::kAllIrqsEnabled);
    for (;;) m.cpu.spend(pc::microseconds(10));
  });
  m.run_for(pc::milliseconds(60));
  m.stop();
  return r;
}

// The mode byte the simulated channel 2 shows after ZIB's control byte and a two-byte count:
// channel 2, LSB then MSB when the count arrived whole, its mode, binary.
unsigned channel2_control_seen() {
  pc::Machine m;
  m.ports.write(port::kPitControl, pit::kChannel2SquareWave);
  m.ports.write(port::kPitChannel2, 0x34);
  m.ports.write(port::kPitChannel2, 0x12);
  return 0x80u | (m.pit.divisor2() == 0x1234 ? 0x30u : 0u) | (unsigned{m.pit.mode2()} << 1);
}

// The access the simulated DOS gives a handle opened with the mode: 2 when it takes a write, 0 not.
unsigned access_given(std::uint8_t mode) {
  test_support::TempDir dir("zib-platform");
  dir.write("f", "x");
  pc::Machine m;
  pc::Dos dos(m, pc::DosConfig{dir.path});
  unsigned access = 0xFF;
  m.start([&] {
    dos.run_shell([&](pc::Machine& mm, pc::Dos&, std::uint16_t psp) {
      pc::testing::DosCaller c(mm, psp);
      auto opened = c.open("C:\\F", mode);
      if (opened.carry()) return;
      access = c.write(opened.ax, "y").carry() ? 0 : 2;
    });
  });
  m.run_until(pc::seconds(1));
  m.stop();
  return access;
}

// What the BIOS's video and keyboard services do with ZIB's function numbers, mode bits and cursor
// shape, each as the value ZIB expects and the value the simulated BIOS gives.
std::vector<Fact> bios_service_facts() {
  pc::Machine m;
  std::vector<Fact> f;
  m.keyboard.type_at(pc::milliseconds(1), {0x1E, 0});  // A
  m.start([&] {
    auto call = [&](std::uint8_t vec, std::uint8_t ah, pc::Registers r = {}) {
      r.set_ah(ah);
      m.cpu.interrupt(vec, r);
      return r;
    };
    m.cpu.spend(pc::milliseconds(100));
    auto ready = call(vector::kKeyboardBios, keyboard_fn::kKeyReady);
    f.push_back({"keyboard_fn::kKeyReady sees the key", 0x1E61, ready.zero() ? 0u : ready.ax});
    f.push_back(
        {"keyboard_fn::kReadKey takes it", 0x1E61, call(vector::kKeyboardBios, keyboard_fn::kReadKey).ax});

    pc::Registers at;
    at.dx = 0x0507;
    call(vector::kVideo, video_fn::kSetCursor, at);
    f.push_back(
        {"video_fn::kSetCursor, kReadCursor", 0x0507, call(vector::kVideo, video_fn::kReadCursor).dx});
    pc::Registers shape;
    shape.cx = kNoCursor;
    call(vector::kVideo, video_fn::kSetCursorShape, shape);
    f.push_back({"kNoCursor hides the cursor", 0, m.video.cursor_visible()});

    m.memory.write8(video::kColourSegment, 0, 'Z');
    pc::Registers mode;
    mode.set_al(video_mode::kColourText80 | video_mode::kKeepMemory);
    call(vector::kVideo, video_fn::kSetMode, mode);
    f.push_back({"video_mode::kKeepMemory keeps the screen", 'Z', m.memory.read8(video::kColourSegment, 0)});
    f.push_back({"video_fn::kGetMode gives video_mode::kColourText80", video_mode::kColourText80,
                 call(vector::kVideo, video_fn::kGetMode).al()});
  });
  m.run_until(pc::seconds(1));
  m.stop();
  return f;
}

std::vector<Fact> facts() {
  pc::Machine m;
  test_support::TempDir dir("zib-platform");
  pc::Dos dos(m, pc::DosConfig{dir.path});
  const pc::Cpu& cpu = m.cpu;
  const PicReads reads = pic_reads();
  std::vector<Fact> f = {
      {"port::kPicCommand", port::kPicCommand, pc::Pic::kCommandPort},
      {"port::kPicMask", port::kPicMask, pc::Pic::kDataPort},
      {"pic::kNonSpecificEoi", pic::kNonSpecificEoi, pc::Pic::kNonSpecificEoi},
      {"pic::kReadIrr selects the IRR", 0x10, reads.irr},
      {"pic::kReadIsr selects the ISR", 0x10, reads.isr},
      {"pic::kTimerIrq", pic::kTimerIrq, reads.in_timer},
      {"port::kPitChannel2", port::kPitChannel2, pc::Pit::kChannel2Port},
      {"port::kPitControl", port::kPitControl, pc::Pit::kControlPort},
      {"pit::kChannel2SquareWave", pit::kChannel2SquareWave, channel2_control_seen()},
      {"port::kSystemB", port::kSystemB, pc::SystemPort::kPortB},
      {"port::kSystemC", port::kSystemC, pc::SystemPort::kPortC},
      {"system_bit::kGate2", system_bit::kGate2, pc::SystemPort::kGate2},
      {"system_bit::kSpeaker", system_bit::kSpeaker, pc::SystemPort::kSpeakerData},
      {"system_bit::kRefresh", system_bit::kRefresh, pc::SystemPort::kRefresh},
      {"system_bit::kOut2", system_bit::kOut2, pc::SystemPort::kOut2},
      {"COM1 modem control", kSerialPorts[0].mcr_port, pc::Uart::kCom1 + 4u},
      {"COM2 modem control", kSerialPorts[1].mcr_port, pc::Uart::kCom2 + 4u},
      {"COM3 modem control", kSerialPorts[2].mcr_port, pc::Uart::kCom3 + 4u},
      {"COM4 modem control", kSerialPorts[3].mcr_port, pc::Uart::kCom4 + 4u},
      {"COM1 modem status", msr_port_of(kSerialPorts[0].mcr_port), pc::Uart::kCom1 + 6u},
      {"COM1 vector", kSerialPorts[0].vector, serial_vector(1)},
      {"COM2 vector", kSerialPorts[1].vector, serial_vector(2)},
      {"COM3 vector", kSerialPorts[2].vector, serial_vector(3)},
      {"COM4 vector", kSerialPorts[3].vector, serial_vector(4)},
      {"uart::kIerModemStatus", uart::kIerModemStatus, pc::kIerModemStatus},
      {"mcr_bit::kDtr", mcr_bit::kDtr, pc::mcr::kDtr},
      {"mcr_bit::kRts", mcr_bit::kRts, pc::mcr::kRts},
      {"mcr_bit::kOut2", mcr_bit::kOut2, pc::mcr::kOut2},
      {"msr_bit::kDcts", msr_bit::kDcts, pc::msr::kDcts},
      {"msr_bit::kDdsr", msr_bit::kDdsr, pc::msr::kDdsr},
      {"msr_bit::kTeri", msr_bit::kTeri, pc::msr::kTeri},
      {"msr_bit::kDdcd", msr_bit::kDdcd, pc::msr::kDdcd},
      {"msr_bit::kChanges", msr_bit::kChanges, pc::msr::kDeltas},
      {"msr_bit::kCts", msr_bit::kCts, pc::msr::kCts},
      {"msr_bit::kDcd", msr_bit::kDcd, pc::msr::kDcd},
      {"vector::kTimer", vector::kTimer, vector_of(cpu, pc::rom::kTimer)},
      {"vector::kKeyboard", vector::kKeyboard, vector_of(cpu, pc::rom::kKeyboard)},
      {"vector::kDos", vector::kDos, vector_of(cpu, pc::dosmem::kInt21)},
      {"vector::kDosIdle", vector::kDosIdle, vector_of(cpu, pc::dosmem::kInt28)},
      {"vector::kMultiplex", vector::kMultiplex, vector_of(cpu, pc::dosmem::kInt2F)},
      {"dos_fn::kPrint", dos_fn::kPrint, pc::int21::kPrintString},
      {"dos_fn::kSetVector", dos_fn::kSetVector, pc::int21::kSetInterruptVector},
      {"dos_fn::kGetDate", dos_fn::kGetDate, pc::int21::kGetSystemDate},
      {"dos_fn::kGetTime", dos_fn::kGetTime, pc::int21::kGetSystemTime},
      {"dos_fn::kResident", dos_fn::kResident, pc::int21::kKeepResident},
      {"dos_fn::kInDosAddress", dos_fn::kInDosAddress, pc::int21::kGetInDosAddress},
      {"dos_fn::kGetVector", dos_fn::kGetVector, pc::int21::kGetInterruptVector},
      {"dos_fn::kCreate", dos_fn::kCreate, pc::int21::kCreateFile},
      {"dos_fn::kOpen", dos_fn::kOpen, pc::int21::kOpenFile},
      {"dos_fn::kClose", dos_fn::kClose, pc::int21::kCloseFile},
      {"dos_fn::kRead", dos_fn::kRead, pc::int21::kReadFile},
      {"dos_fn::kWrite", dos_fn::kWrite, pc::int21::kWriteFile},
      {"dos_fn::kSeek", dos_fn::kSeek, pc::int21::kMoveFilePointer},
      {"dos_fn::kTerminate", dos_fn::kTerminate, pc::int21::kTerminateWithCode},
      {"dos_open::kRead", dos_open::kRead, access_given(dos_open::kRead)},
      {"dos_open::kReadWrite", dos_open::kReadWrite, access_given(dos_open::kReadWrite)},
      {"dos_error::kFileNotFound", dos_error::kFileNotFound,
       static_cast<unsigned>(pc::DosError::kFileNotFound)},
      {"psp::kEnvironment", psp::kEnvironment, pc::psp::kEnvironment},
      {"psp::kTailLength", psp::kTailLength, pc::psp::kTail},
      {"psp::kTail", psp::kTail, pc::psp::kTail + 1u},
      {"psp::kTailMax", psp::kTailMax, static_cast<unsigned>(pc::psp::kMaxTail)},
      {"bios_data::kSegment", bios_data::kSegment, pc::bda::kSegment},
      {"bios_data::kEquipment", bios_data::kEquipment, pc::bda::kEquipment},
      {"bios_data::kTickCount", bios_data::kTickCount, pc::bda::kTickCount},
      {"bios_data::kEquipmentVideoMask", bios_data::kEquipmentVideoMask, pc::kEquipmentVideoMask},
      {"bios_data::kEquipmentMono80", bios_data::kEquipmentMono80, pc::kEquipmentVideoMono80},
      {"video::kColourSegment", video::kColourSegment, pc::kColourTextSegment},
      {"video::kMonoSegment", video::kMonoSegment, pc::kMonoTextSegment},
      {"mda::kInvisible shows nothing", 1, mda_look(mda::kInvisible)},
      {"mda::kUnderline is underlined", 2, mda_look(mda::kUnderline)},
      {"mda::kNormal is plain", 0, mda_look(mda::kNormal)},
      {"mda::kReverse is reverse", 4, mda_look(mda::kReverse)},
      {"mda::kBright brightens normal text", 8, mda_look(mda::kNormal | mda::kBright)},
      {"mda::kBright brightens underlined text", 2 | 8, mda_look(mda::kUnderline | mda::kBright)},
      {"port::kVgaAttribute", port::kVgaAttribute, pc::Video::kAttributePort},
      {"vga::kInputStatusFromCrtc, colour", pc::Video::kColourCrtcPort + vga::kInputStatusFromCrtc,
       pc::Video::kColourStatusPort},
      {"vga::kInputStatusFromCrtc, mono", pc::Video::kMonoCrtcPort + vga::kInputStatusFromCrtc,
       pc::Video::kMonoStatusPort},
      {"vga::kVerticalRetrace", vga::kVerticalRetrace, pc::kInputStatusRetrace},
      {"vga::kAttrModeControl", vga::kAttrModeControl, pc::attr_reg::kModeControl},
      {"vga::kPaletteToDisplay", vga::kPaletteToDisplay, pc::attr_reg::kPaletteSource},
      {"bios_data::kKeyboardFlags", bios_data::kKeyboardFlags, pc::bda::kKeyboardFlags},
      {"bios_data::kCrtcBase", bios_data::kCrtcBase, pc::bda::kCrtcPort},
      {"bios_data::kRightShiftDown", bios_data::kRightShiftDown, pc::kbflag::kRightShift},
      {"bios_data::kLeftShiftDown", bios_data::kLeftShiftDown, pc::kbflag::kLeftShift},
      {"bios_data::kCtrlDown", bios_data::kCtrlDown, pc::kbflag::kCtrl},
      {"bios_data::kAltDown", bios_data::kAltDown, pc::kbflag::kAlt},
      {"dos_fn::kDelete", dos_fn::kDelete, pc::int21::kDeleteFile},
      {"vector::kVideo", vector::kVideo, vector_of(cpu, pc::rom::kVideo)},
      {"vector::kKeyboardBios", vector::kKeyboardBios, vector_of(cpu, pc::rom::kKeyboardServices)},
  };
  m.stop();
  auto services = bios_service_facts();
  f.insert(f.end(), services.begin(), services.end());
  return f;
}

TEST(Platform, ZibsViewOfThePcAgreesWithTheSimulatedPc) {
  EXPECT_EQ(disagreements(facts()), std::vector<std::string>{});
}

// The check itself: one wrong fact among right ones is named, with both values.
TEST(Platform, AFactThatDisagreesIsNamed) {
  auto f = facts();
  f.push_back({"a deliberately wrong PIC mask port", 0x20, pc::Pic::kDataPort});
  EXPECT_EQ(disagreements(f),
            std::vector<std::string>{"a deliberately wrong PIC mask port: ZIB 32, the PC 33"});
}

}  // namespace
}  // namespace zib::core
