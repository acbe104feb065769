// INT 21h's dispatcher, the default handlers DOS installs, and the processes.
#include "pc/dos/dos.h"

#include <algorithm>
#include <cctype>

#include "pc/machine.h"

namespace zib::pc {

namespace {
// What a call costs besides the work it does: DOS's dispatcher, stack switch and checks.
constexpr Ticks kServiceCost = microseconds(20);
constexpr std::uint16_t kShellParagraphs = 0x0180;
// DOS never leaves a resident program less than its PSP's worth and a little.
constexpr std::uint16_t kMinResidentParagraphs = 6;

// System file numbers of the standard devices, shared by every process.
constexpr std::uint8_t kConsoleFile = 0;
constexpr std::uint8_t kAuxFile = 1;
constexpr std::uint8_t kPrinterFile = 2;
constexpr std::uint8_t kStandardHandles[5] = {kConsoleFile, kConsoleFile, kConsoleFile, kAuxFile,
                                              kPrinterFile};
}  // namespace

Dos::Dos(Machine& m, DosConfig cfg)
    : m_(m),
      cpu_(m.cpu),
      mem_(m.memory),
      drive_(cfg.drive_c),
      config_(std::move(cfg)),
      arena_(dosmem::kArenaStart, dosmem::kArenaEnd),
      files_(kSystemFiles),
      date_(config_.boot_date) {
  using Device = OpenFile::Device;
  for (auto [n, dev] : {std::pair{kConsoleFile, Device::kConsole},
                        {kAuxFile, Device::kAux},
                        {kPrinterFile, Device::kPrinter}}) {
    files_[n] = std::make_unique<OpenFile>();
    files_[n]->device = dev;
  }
  // DOS sets the time of day when it boots, rounding the tick count up so that the time it reads
  // back is the boot time itself and not the second before it (the BIOS's count rounds down).
  std::uint64_t boot_ticks =
      (std::uint64_t{m.config().boot_seconds} * kPitHz + kPitClocksPerTimerTick - 1) / kPitClocksPerTimerTick;
  mem_.write32(bda::kSegment, bda::kTickCount, static_cast<std::uint32_t>(boot_ticks % kTicksPerDay));
  mem_.write8(dosmem::kSegment, dosmem::kInDos, 0);
  mem_.write8(dosmem::kSegment, dosmem::kCriticalErrorFlag, 0);
  cpu_.set_vector(0x21, cpu_.define_code(dosmem::kInt21, [this](Registers& r) { int21(r); }));
  // The idle and multiplex interrupts end in DOS: nothing is done for a call nobody answered.
  cpu_.set_vector(0x28, cpu_.define_code(dosmem::kInt28, [](Registers&) {}));
  cpu_.set_vector(0x2F, cpu_.define_code(dosmem::kInt2F, [](Registers&) {}));
}

Dos::~Dos() = default;

std::uint8_t Dos::indos() const {
  return mem_.read8(dosmem::kSegment, dosmem::kInDos);
}

void Dos::fail(Registers& r, DosError e) {
  r.ax = static_cast<std::uint16_t>(e);
  r.set_carry(true);
}

void Dos::int21(Registers& r) {
  cpu_.sti();
  // Every call counts in InDOS while it runs, also one that ends the program and unwinds.
  struct InDos {
    std::uint8_t& byte;
    explicit InDos(Memory& m) : byte(m.raw()[Memory::linear(dosmem::kSegment, dosmem::kInDos)]) { ++byte; }
    ~InDos() { --byte; }
  } indos(mem_);
  cpu_.spend(kServiceCost);

  switch (r.ah()) {
    case int21::kPrintString:
      print_string(r);
      break;
    case int21::kBufferedInput:
      buffered_input(r);
      break;
    case int21::kSetInterruptVector:
      cpu_.set_vector(r.al(), FarPtr{r.ds, r.dx});
      break;
    case int21::kGetSystemDate:
      get_date(r);
      break;
    case int21::kSetSystemDate:
      set_date(r);
      break;
    case int21::kGetSystemTime:
      get_time(r);
      break;
    case int21::kSetSystemTime:
      set_time(r);
      break;
    case int21::kKeepResident:
      throw ProcessExit{r.al(), Ending::kResident, r.dx};
    case int21::kGetInDosAddress:
      r.es = dosmem::kSegment;
      r.bx = dosmem::kInDos;
      break;
    case int21::kGetInterruptVector: {
      FarPtr v = cpu_.vector(r.al());
      r.es = v.segment;
      r.bx = v.offset;
      break;
    }
    case int21::kCreateFile:
    case int21::kOpenFile:
    case int21::kCloseFile:
    case int21::kReadFile:
    case int21::kWriteFile:
    case int21::kDeleteFile:
    case int21::kMoveFilePointer:
      file_service(r);
      break;
    case int21::kTerminateWithCode:
      throw ProcessExit{r.al(), Ending::kNormal, 0};
    default:
      // DOS answers a function it does not have with AL = 0 and no error.
      r.set_al(0);
      break;
  }
}

// --- Programs

void Dos::register_program(ProgramEntry e) {
  for (auto& p : programs_) {
    if (p.name == e.name) {
      p = std::move(e);
      return;
    }
  }
  programs_.push_back(std::move(e));
}

const Dos::ProgramEntry* Dos::find_program(std::string_view name) const {
  std::string key(name);
  for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& p : programs_)
    if (p.name == key) return &p;
  return nullptr;
}

void Dos::install_images() {
  for (const auto& p : programs_) {
    if (drive_.resolve(p.image).kind != HostDrive::Kind::kMissing) continue;
    // Make the directories on the way, then the image: a note that the code is built in.
    for (std::size_t sep = p.image.find('\\', 3); sep != std::string::npos;
         sep = p.image.find('\\', sep + 1)) {
      auto dir = drive_.resolve(p.image.substr(0, sep));
      if (dir.ok() && dir.kind == HostDrive::Kind::kMissing) drive_.make_directory(dir, clock_seconds());
    }
    auto at = drive_.resolve(p.image);
    HostFile f;
    if (!at.ok() || drive_.create(at, f) != DosError::kNone) continue;
    std::string note = p.name + ": the code of this program is built into the simulated PC.\r\n\x1A";
    drive_.write(f, 0, std::span(reinterpret_cast<const std::uint8_t*>(note.data()), note.size()));
    HostDrive::stamp(f, clock_seconds());
  }
}

Dos::ExecResult Dos::exec(std::string_view dos_path, std::string_view tail) {
  auto at = drive_.resolve(dos_path);
  if (!at.ok()) return {at.error};
  if (at.kind != HostDrive::Kind::kFile) return {DosError::kFileNotFound};
  std::string base = at.dos.substr(at.dos.rfind('\\') + 1);
  base = base.substr(0, base.find('.'));
  const ProgramEntry* p = find_program(base);
  if (!p || !p->code) return {DosError::kInvalidFormat};
  // Copy: the program may register others while it runs.
  ProgramEntry entry = *p;
  return start_process(at.dos, tail, entry.paragraphs, entry.code);
}

Dos::ExecResult Dos::run_shell(const Program& shell) {
  std::string comspec = "C:\\COMMAND.COM";
  for (const auto& s : config_.environment)
    if (s.rfind("COMSPEC=", 0) == 0) comspec = s.substr(8);
  return start_process(comspec, "", kShellParagraphs, shell);
}

Dos::ExecResult Dos::start_process(const std::string& dos_path, std::string_view tail,
                                   std::uint16_t paragraphs, const Program& code) {
  // A block is owned by the PSP it holds: taken first, then given to itself.
  auto seg = arena_.allocate(std::max(paragraphs, psp::kParagraphs), 1);
  if (!seg) return {DosError::kInsufficientMemory};
  arena_.set_owner(*seg, *seg);
  std::uint16_t env = build_environment(*seg, dos_path);
  if (env == 0) {
    arena_.free_owned_by(*seg);
    return {DosError::kInsufficientMemory};
  }
  build_psp(*seg, std::max(paragraphs, psp::kParagraphs), env, tail);

  // The child inherits every handle not opened with the no-inherit bit.
  std::uint16_t parent = current_psp_;
  for (std::uint16_t h = 0; h < psp::kHandleSlots; ++h) {
    std::uint8_t sft = psp::kFreeHandle;
    if (parent == 0) {
      if (h < std::size(kStandardHandles)) sft = kStandardHandles[h];
    } else if (auto f = handle_file(h); f && !files_[*f]->no_inherit) {
      sft = static_cast<std::uint8_t>(*f);
    }
    if (sft != psp::kFreeHandle) ++files_[sft]->users;
    mem_.write8(*seg, static_cast<std::uint16_t>(psp::kHandles + h), sft);
  }

  bool interrupts = cpu_.interrupts_enabled();
  current_psp_ = *seg;
  ProcessExit how{0, Ending::kNormal, 0};
  cpu_.sti();  // a program starts with interrupts enabled
  try {
    code(m_, *this, *seg);
  } catch (const ProcessExit& e) {
    how = e;
  }
  // The unwinding skipped the returns of the interrupts the program was in; the parent goes on
  // with its own interrupt flag, as DOS's return to it restores the parent's flags.
  interrupts ? cpu_.sti() : cpu_.cli();
  end_process(*seg, how);
  current_psp_ = parent;
  return {DosError::kNone, how.code, how.ending};
}

void Dos::end_process(std::uint16_t seg, const ProcessExit& how) {
  if (how.ending == Ending::kResident) {
    // A block too small to hold what was asked for keeps its size, as DOS's resize would.
    arena_.resize(seg, std::max(how.keep_paragraphs, kMinResidentParagraphs));
    return;
  }
  for (std::uint16_t h = 0; h < psp::kHandleSlots; ++h) {
    auto at = static_cast<std::uint16_t>(psp::kHandles + h);
    std::uint8_t sft = mem_.read8(seg, at);
    if (sft < files_.size() && files_[sft]) release_file(sft);
    mem_.write8(seg, at, psp::kFreeHandle);
  }
  arena_.free_owned_by(seg);
}

std::uint16_t Dos::build_environment(std::uint16_t owner, const std::string& program_path) {
  std::vector<std::uint8_t> block;
  auto add = [&](std::string_view s) {
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(0);
  };
  if (current_psp_ != 0) {
    // The parent's strings, up to the NUL that ends them.
    std::uint16_t penv = mem_.read16(current_psp_, psp::kEnvironment);
    for (std::uint16_t off = 0; off < 0x8000; ++off) {
      std::uint8_t c = mem_.read8(penv, off);
      if (c == 0 && (block.empty() || block.back() == 0)) break;
      block.push_back(c);
    }
  } else {
    for (const auto& s : config_.environment) add(s);
  }
  block.push_back(0);  // the empty string that ends the list
  block.push_back(1);  // count of strings that follow: the program's path
  block.push_back(0);
  add(program_path);

  auto paragraphs = static_cast<std::uint16_t>((block.size() + 15) / 16);
  auto seg = arena_.allocate(paragraphs, owner);
  if (!seg) return 0;
  mem_.write_block(*seg, 0, block);
  return *seg;
}

void Dos::build_psp(std::uint16_t seg, std::uint16_t paragraphs, std::uint16_t env, std::string_view tail) {
  for (std::uint16_t i = 0; i < 0x100; ++i) mem_.write8(seg, i, 0);
  mem_.write8(seg, psp::kInt20, 0xCD);
  mem_.write8(seg, psp::kInt20 + 1, 0x20);
  mem_.write16(seg, psp::kMemoryTop, static_cast<std::uint16_t>(seg + paragraphs));
  mem_.write_far(seg, psp::kTerminate, cpu_.vector(0x22));
  mem_.write_far(seg, psp::kBreak, cpu_.vector(0x23));
  mem_.write_far(seg, psp::kCritical, cpu_.vector(0x24));
  mem_.write16(seg, psp::kParent, current_psp_ ? current_psp_ : seg);
  mem_.write16(seg, psp::kEnvironment, env);
  mem_.write16(seg, psp::kHandleCount, psp::kHandleSlots);
  mem_.write_far(seg, psp::kHandlePtr, FarPtr{seg, psp::kHandles});
  mem_.write8(seg, psp::kDosCall, 0xCD);
  mem_.write8(seg, psp::kDosCall + 1, 0x21);
  mem_.write8(seg, psp::kDosCall + 2, 0xCB);
  // Blank FCBs: default drive, name of spaces.
  for (std::uint16_t fcb : {psp::kFcb1, psp::kFcb2})
    for (std::uint16_t i = 1; i <= 11; ++i) mem_.write8(seg, static_cast<std::uint16_t>(fcb + i), ' ');
  tail = tail.substr(0, psp::kMaxTail);
  mem_.write8(seg, psp::kTail, static_cast<std::uint8_t>(tail.size()));
  for (std::size_t i = 0; i < tail.size(); ++i)
    mem_.write8(seg, static_cast<std::uint16_t>(psp::kTail + 1 + i), static_cast<std::uint8_t>(tail[i]));
  mem_.write8(seg, static_cast<std::uint16_t>(psp::kTail + 1 + tail.size()), 0x0D);
}

// --- Handles

std::optional<std::uint16_t> Dos::free_handle() const {
  for (std::uint16_t h = 0; h < psp::kHandleSlots; ++h)
    if (mem_.read8(current_psp_, static_cast<std::uint16_t>(psp::kHandles + h)) == psp::kFreeHandle) return h;
  return std::nullopt;
}

std::optional<std::size_t> Dos::free_system_file() const {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (!files_[i]) return i;
  return std::nullopt;
}

std::uint16_t Dos::install_file(std::size_t sft, std::uint16_t handle) {
  ++files_[sft]->users;
  mem_.write8(current_psp_, static_cast<std::uint16_t>(psp::kHandles + handle),
              static_cast<std::uint8_t>(sft));
  return handle;
}

void Dos::release_file(std::size_t sft) {
  OpenFile& f = *files_[sft];
  if (--f.users > 0 || f.device != OpenFile::Device::kDisk) return;
  if (f.written) HostDrive::stamp(f.file, clock_seconds());
  files_[sft].reset();
}

}  // namespace zib::pc
