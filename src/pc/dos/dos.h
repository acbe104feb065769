// DOS: the INT 21h services the programs on this machine use, its processes and its memory.
//
// A program is a C++ function registered under its name, with the DOS path of its image on drive C:.
// exec() gives it a PSP (command tail, handle table, environment with the program's path) and its
// memory, makes it the current process and calls it; INT 21h 4Ch or 31h end it by unwinding back to
// exec(), which frees the process's memory and closes its files (4Ch) or keeps its memory and files
// (31h, terminate and stay resident). A program's handlers stay in the vector table after it has
// gone resident: they are code at its addresses, run by whoever raises the interrupt.
//
// INT 21h runs with interrupts enabled, as DOS does once it has switched to its own stack, so timer
// ticks nest inside a DOS call. Every call counts in the InDOS byte in DOS's memory while it runs;
// the console input waits (INT 21h 0Ah and reads of the console handle) keep it set and raise INT 28h
// between polls of the keyboard, with a HLT in between, which is what lets a resident program use the
// file services while DOS waits at the prompt.
//
// Console output goes through INT 10h 0Eh, console input through INT 16h. Handles 0 to 2 are the
// console, 3 the serial device AUX (nothing attached) and 4 the printer PRN, a 100-character-a-second
// printer: a long print keeps the writer inside DOS.
//
// Date and time come from the boot date and the BIOS tick count, which DOS sets when it boots (it
// is constructed with the machine, before the first run) from the machine's boot time; the BIOS's
// midnight flag advances the date, as DOS's clock driver does when it reads the time. 2Bh and 2Dh
// set them (the time through the BIOS tick count), refusing what DOS 3.3 refuses with AL = FFh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cpu.h"
#include "pc/dos/arena.h"
#include "pc/dos/drive.h"

namespace zib::pc {

class Machine;

// Where DOS keeps its data and code, and the PSP's layout.
namespace dosmem {
inline constexpr std::uint16_t kSegment = 0x0070;
inline constexpr std::uint16_t kCriticalErrorFlag = 0x0020;  // byte; DOS 3.1+ puts it just before InDOS
inline constexpr std::uint16_t kInDos = 0x0021;              // byte
inline constexpr FarPtr kInt21{kSegment, 0x1000};
inline constexpr FarPtr kInt28{kSegment, 0x1010};
inline constexpr FarPtr kInt2F{kSegment, 0x1020};
// Programs and environments load from here to the top of the 640 KB.
inline constexpr std::uint16_t kArenaStart = 0x0600;
inline constexpr std::uint16_t kArenaEnd = 0xA000;
}  // namespace dosmem

namespace psp {
inline constexpr std::uint16_t kInt20 = 0x00;        // CD 20
inline constexpr std::uint16_t kMemoryTop = 0x02;    // word: first segment after the program's memory
inline constexpr std::uint16_t kTerminate = 0x0A;    // far pointer: INT 22h at start
inline constexpr std::uint16_t kBreak = 0x0E;        // INT 23h
inline constexpr std::uint16_t kCritical = 0x12;     // INT 24h
inline constexpr std::uint16_t kParent = 0x16;       // word: parent's PSP
inline constexpr std::uint16_t kHandles = 0x18;      // 20 bytes: system file numbers, FFh = free
inline constexpr std::uint16_t kEnvironment = 0x2C;  // word: environment segment
inline constexpr std::uint16_t kHandleCount = 0x32;  // word
inline constexpr std::uint16_t kHandlePtr = 0x34;    // far pointer to the handle table
inline constexpr std::uint16_t kDosCall = 0x50;      // CD 21 CB
inline constexpr std::uint16_t kFcb1 = 0x5C;
inline constexpr std::uint16_t kFcb2 = 0x6C;
inline constexpr std::uint16_t kTail = 0x80;        // length byte, text, 0Dh
inline constexpr std::uint16_t kParagraphs = 0x10;  // the PSP itself
inline constexpr std::size_t kHandleSlots = 20;
inline constexpr std::uint8_t kFreeHandle = 0xFF;
inline constexpr std::size_t kMaxTail = 126;
}  // namespace psp

// The INT 21h functions this DOS has, by their number in AH.
namespace int21 {
inline constexpr std::uint8_t kPrintString = 0x09;
inline constexpr std::uint8_t kBufferedInput = 0x0A;
inline constexpr std::uint8_t kSetInterruptVector = 0x25;
inline constexpr std::uint8_t kGetSystemDate = 0x2A;
inline constexpr std::uint8_t kSetSystemDate = 0x2B;
inline constexpr std::uint8_t kGetSystemTime = 0x2C;
inline constexpr std::uint8_t kSetSystemTime = 0x2D;
inline constexpr std::uint8_t kKeepResident = 0x31;
inline constexpr std::uint8_t kGetInDosAddress = 0x34;
inline constexpr std::uint8_t kGetInterruptVector = 0x35;
inline constexpr std::uint8_t kCreateFile = 0x3C;
inline constexpr std::uint8_t kOpenFile = 0x3D;
inline constexpr std::uint8_t kCloseFile = 0x3E;
inline constexpr std::uint8_t kReadFile = 0x3F;
inline constexpr std::uint8_t kWriteFile = 0x40;
inline constexpr std::uint8_t kDeleteFile = 0x41;
inline constexpr std::uint8_t kMoveFilePointer = 0x42;
inline constexpr std::uint8_t kTerminateWithCode = 0x4C;
}  // namespace int21

struct DosDate {
  int year = 1994;
  int month = 8;
  int day = 18;
};

struct DosConfig {
  std::filesystem::path drive_c;  // an existing host directory
  DosDate boot_date{};
  // The master environment, which every program inherits.
  std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\ZIB"};
};

class Dos {
 public:
  using Program = std::function<void(Machine&, Dos&, std::uint16_t psp)>;

  struct ProgramEntry {
    std::string name;          // the image's base name, upper case: ZIB
    std::string image;         // where the drive holds it when DOS installs it: C:\ZIB\ZIB.EXE
    std::uint16_t paragraphs;  // memory the program gets, PSP included
    Program code;              // empty: registered, but not built into this machine yet
  };

  enum class Ending { kNormal, kResident };
  struct ExecResult {
    DosError error = DosError::kNone;
    std::uint8_t return_code = 0;
    Ending ending = Ending::kNormal;
  };

  // Number of system file table entries (FILES=).
  static constexpr std::size_t kSystemFiles = 40;
  static constexpr Ticks kPrinterCharTime = milliseconds(10);

  Dos(Machine& m, DosConfig cfg);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  HostDrive& drive() { return drive_; }
  Machine& machine() { return m_; }

  // --- Programs
  void register_program(ProgramEntry e);
  const ProgramEntry* find_program(std::string_view name) const;
  // Writes the image of every registered program whose image file is missing.
  void install_images();
  // Runs the program whose image is at dos_path, with the command tail as typed after the name
  // (its leading space included). Returns when it has ended.
  ExecResult exec(std::string_view dos_path, std::string_view tail);
  // Starts the first process, the command interpreter, whose image DOS loaded at boot.
  ExecResult run_shell(const Program& shell);
  std::uint16_t current_psp() const { return current_psp_; }
  const Arena& arena() const { return arena_; }

  // --- State for tests and the front ends
  std::uint8_t indos() const;
  FarPtr indos_address() const { return {dosmem::kSegment, dosmem::kInDos}; }
  std::uint64_t printed_bytes() const { return printed_; }

  // --- One failing file call, for the anomaly tests. File calls are counted from 1 as they come:
  // each create, open and delete, and each close, read, write and seek of a handle on a disk file.
  // The call numbered `at` fails as `kind` says: with the error code the call would get from a
  // failing disk (it still closes a handle it was told to close, which nothing could otherwise); as a
  // write that takes only half its bytes (the first write of two bytes or more from call `at` on);
  // or by a full disk from then on (until the test gives back free space).
  enum class FileFault { kNone, kError, kShortWrite, kDiskFull };
  void fail_file_call(FileFault kind, std::uint64_t at) {
    fault_ = kind;
    fault_at_ = at;
  }
  std::uint64_t file_calls() const { return file_calls_; }
  // The INT 21h function the fault struck, 0 before it has.
  std::uint8_t faulted_function() const { return faulted_function_; }

 private:
  // An entry of the system file table, shared by the handles that refer to it.
  struct OpenFile {
    enum class Device { kDisk, kConsole, kAux, kPrinter };
    Device device = Device::kDisk;
    HostFile file;
    std::uint32_t position = 0;
    std::uint8_t access = 2;  // 0 read, 1 write, 2 read/write
    bool no_inherit = false;
    bool written = false;  // stamped with DOS's clock when the last handle closes
    int users = 0;         // handle slots that refer to this entry
  };
  struct ProcessExit {
    std::uint8_t code;
    Ending ending;
    std::uint16_t keep_paragraphs;
  };

  ExecResult start_process(const std::string& dos_path, std::string_view tail, std::uint16_t paragraphs,
                           const Program& code);
  std::uint16_t build_environment(std::uint16_t owner, const std::string& program_path);
  void build_psp(std::uint16_t seg, std::uint16_t paragraphs, std::uint16_t env, std::string_view tail);
  void end_process(std::uint16_t psp, const ProcessExit& how);

  // INT 21h and the services behind it, one per concern.
  void int21(Registers& r);
  void file_service(Registers& r);
  void fail(Registers& r, DosError e);
  void print_string(Registers& r);
  void buffered_input(Registers& r);
  void get_date(Registers& r);
  void get_time(Registers& r);
  void set_date(Registers& r);
  void set_time(Registers& r);

  // Handles: slots of the current process's table holding system file numbers.
  // Inline, as every file call looks its handle up.
  std::optional<std::size_t> handle_file(std::uint16_t handle) const {
    if (current_psp_ == 0 || handle >= psp::kHandleSlots) return std::nullopt;
    std::uint8_t sft = mem_.read8(current_psp_, static_cast<std::uint16_t>(psp::kHandles + handle));
    if (sft >= files_.size() || !files_[sft]) return std::nullopt;
    return sft;
  }
  // The system file table entry a handle of the current process refers to, or null.
  OpenFile* file_of(std::uint16_t handle) const {
    auto sft = handle_file(handle);
    return sft ? files_[*sft].get() : nullptr;
  }
  std::optional<std::uint16_t> free_handle() const;
  std::optional<std::size_t> free_system_file() const;
  std::uint16_t install_file(std::size_t sft, std::uint16_t handle);
  void release_file(std::size_t sft);

  DosError open_or_create(Registers& r, bool create);
  bool strike_fault(Registers& r, OpenFile* file);
  DosError read_handle(Registers& r, OpenFile* f);
  DosError read_disk(const Registers& r, OpenFile& f, std::size_t& n);
  DosError write_handle(Registers& r, OpenFile* f);
  DosError seek_handle(Registers& r, OpenFile* f);
  std::size_t console_read(std::span<std::uint8_t> out);

  void console_out(std::uint8_t c);
  // Reads one line with DOS's line editing against a template; at most max characters, the Enter
  // not included.
  std::string console_read_line(std::size_t max, std::string_view templ = {});
  std::uint16_t wait_key();
  std::int64_t clock_seconds();  // the simulated PC's local time as seconds since 1970
  void roll_date();

  Machine& m_;
  Cpu& cpu_;
  Memory& mem_;
  HostDrive drive_;
  DosConfig config_;
  Arena arena_;
  std::vector<std::unique_ptr<OpenFile>> files_;  // the system file table
  std::uint16_t current_psp_ = 0;
  std::vector<ProgramEntry> programs_;
  DosDate date_;
  std::string console_pending_;  // the rest of a line read through the console handle
  std::uint64_t printed_ = 0;
  std::vector<std::uint8_t> disk_buffer_;  // the bytes of a disk read on their way into memory
  FileFault fault_ = FileFault::kNone;
  std::uint64_t fault_at_ = 0;
  std::uint64_t file_calls_ = 0;
  std::uint8_t faulted_function_ = 0;
};

}  // namespace zib::pc
