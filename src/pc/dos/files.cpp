// INT 21h's handle functions 3Ch to 42h over drive C: and the three devices.
//
// Errors come back as DOS gives them: carry set and the error code in AX; success clears the carry.
// Positions are 32-bit and wrap as DOS's do; a seek never fails for its target, a read there simply
// finds nothing.
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace zib::pc {

namespace {
// A call that reaches the disk through DOS's buffers: open, create, close, delete, and each read or
// write of a file.
constexpr Ticks kDiskCost = microseconds(400);
constexpr std::size_t kMaxPath = 128;
constexpr std::uint8_t kAccessMask = 0x07;
constexpr std::uint8_t kNoInherit = 0x80;
}  // namespace

// The fault a test switched on, at the call it strikes; true when the call has failed by it.
bool Dos::strike_fault(Registers& r, OpenFile* file) {
  switch (fault_) {
    case FileFault::kError: {
      fault_ = FileFault::kNone;
      faulted_function_ = r.ah();
      static constexpr struct {
        std::uint8_t function;
        DosError error;
      } kErrors[] = {
          {int21::kCreateFile, DosError::kAccessDenied},
          {int21::kOpenFile, DosError::kTooManyOpenFiles},
          {int21::kCloseFile, DosError::kInvalidHandle},
          {int21::kReadFile, DosError::kReadFault},
          {int21::kWriteFile, DosError::kWriteFault},
          {int21::kDeleteFile, DosError::kAccessDenied},
          {int21::kMoveFilePointer, DosError::kInvalidFunction},
      };
      if (r.ah() == int21::kCloseFile && file) {
        auto sft = handle_file(r.bx);
        mem_.write8(current_psp_, static_cast<std::uint16_t>(psp::kHandles + r.bx), psp::kFreeHandle);
        release_file(sft.value());
      }
      for (const auto& k : kErrors) {
        if (k.function == r.ah()) {
          fail(r, k.error);
          return true;
        }
      }
      return false;
    }
    case FileFault::kShortWrite:
      if (r.ah() != int21::kWriteFile || r.cx < 2) return false;
      fault_ = FileFault::kNone;
      r.cx = static_cast<std::uint16_t>(r.cx / 2);
      return false;
    case FileFault::kDiskFull:
      fault_ = FileFault::kNone;
      drive_.faults().free_bytes = 0;
      return false;
    case FileFault::kNone:
      return false;
  }
  return false;
}

void Dos::file_service(Registers& r) {
  const std::uint8_t fn = r.ah();
  bool by_name = fn == int21::kCreateFile || fn == int21::kOpenFile || fn == int21::kDeleteFile;
  OpenFile* file = by_name ? nullptr : file_of(r.bx);
  bool disk = file && file->device == OpenFile::Device::kDisk;
  if (by_name || disk) {
    ++file_calls_;
    if (fault_ != FileFault::kNone && file_calls_ >= fault_at_ && strike_fault(r, file)) return;
  }
  DosError e = DosError::kNone;
  switch (r.ah()) {
    case int21::kCreateFile:
      e = open_or_create(r, true);
      break;
    case int21::kOpenFile:
      e = open_or_create(r, false);
      break;
    case int21::kCloseFile: {
      auto sft = handle_file(r.bx);
      if (!sft) {
        e = DosError::kInvalidHandle;
        break;
      }
      if (files_[*sft]->device == OpenFile::Device::kDisk) cpu_.spend(kDiskCost);
      mem_.write8(current_psp_, static_cast<std::uint16_t>(psp::kHandles + r.bx), psp::kFreeHandle);
      release_file(*sft);
      break;
    }
    case int21::kReadFile:
      e = read_handle(r, file);
      break;
    case int21::kWriteFile:
      e = write_handle(r, file);
      break;
    case int21::kDeleteFile: {
      cpu_.spend(kDiskCost);
      auto at = drive_.resolve(mem_.read_asciiz(r.ds, r.dx, kMaxPath));
      e = at.ok() ? drive_.remove(at) : at.error;
      break;
    }
    case int21::kMoveFilePointer:
      e = seek_handle(r, file);
      break;
  }
  if (e != DosError::kNone)
    fail(r, e);
  else
    r.set_carry(false);
}

DosError Dos::open_or_create(Registers& r, bool create) {
  std::uint8_t mode = create ? 2 : r.al();
  if ((mode & kAccessMask) > 2) return DosError::kInvalidAccessCode;
  cpu_.spend(kDiskCost);
  auto at = drive_.resolve(mem_.read_asciiz(r.ds, r.dx, kMaxPath));
  if (!at.ok()) return at.error;
  auto handle = free_handle();
  auto sft = free_system_file();
  if (!handle || !sft) return DosError::kTooManyOpenFiles;
  HostFile file;
  DosError e =
      create ? drive_.create(at, file) : drive_.open(at, (mode & kAccessMask) != 0, file, cpu_.now());
  if (e != DosError::kNone) return e;
  auto f = std::make_unique<OpenFile>();
  f->file = std::move(file);
  f->access = mode & kAccessMask;
  f->no_inherit = (mode & kNoInherit) != 0;
  f->written = create;
  files_[*sft] = std::move(f);
  r.ax = install_file(*sft, *handle);
  return DosError::kNone;
}

DosError Dos::read_handle(Registers& r, OpenFile* file) {
  if (!file) return DosError::kInvalidHandle;
  OpenFile& f = *file;
  if (f.access == 1) return DosError::kAccessDenied;
  std::size_t n = 0;
  switch (f.device) {
    case OpenFile::Device::kConsole: {
      std::vector<std::uint8_t> buf(r.cx);
      n = console_read(buf);
      mem_.write_block(r.ds, r.dx, std::span(buf).first(n));
      break;
    }
    case OpenFile::Device::kAux:
    case OpenFile::Device::kPrinter:
      break;  // nothing attached sends anything
    case OpenFile::Device::kDisk:
      if (DosError e = read_disk(r, f, n); e != DosError::kNone) return e;
      break;
  }
  r.ax = static_cast<std::uint16_t>(n);
  return DosError::kNone;
}

DosError Dos::read_disk(const Registers& r, OpenFile& f, std::size_t& n) {
  cpu_.spend(kDiskCost);
  drive_.follow_path(f.file, cpu_.now(), false);
  // Most reads are a few bytes out of a block the drive holds, into memory in one piece: copied
  // straight from the block.
  if (std::uint8_t* dest = mem_.flat_span(r.ds, r.dx, r.cx);
      dest && drive_.read_cached(f.file, f.position, std::span(dest, r.cx), cpu_.now())) {
    n = r.cx;
    f.position += static_cast<std::uint32_t>(n);
    return DosError::kNone;
  }
  // Nothing runs between the host read and the copy into memory, so one buffer serves every disk
  // read, nested ones included.
  disk_buffer_.resize(r.cx);
  n = 0;
  DosError e = drive_.read(f.file, f.position, disk_buffer_, n, cpu_.now());
  if (e != DosError::kNone) return e;
  f.position += static_cast<std::uint32_t>(n);
  mem_.write_block(r.ds, r.dx, std::span(disk_buffer_).first(n));
  return DosError::kNone;
}

DosError Dos::write_handle(Registers& r, OpenFile* file) {
  if (!file) return DosError::kInvalidHandle;
  OpenFile& f = *file;
  if (f.access == 0) return DosError::kAccessDenied;
  std::vector<std::uint8_t> buf(r.cx);
  mem_.read_block(r.ds, r.dx, buf);
  std::size_t n = buf.size();
  switch (f.device) {
    case OpenFile::Device::kConsole:
      for (auto c : buf) console_out(c);
      break;
    case OpenFile::Device::kAux:
      break;
    case OpenFile::Device::kPrinter:
      // The printer takes a character when it is ready for one; DOS waits for it, interrupts on.
      for (std::size_t i = 0; i < buf.size(); ++i) {
        cpu_.spend(kPrinterCharTime);
        ++printed_;
      }
      break;
    case OpenFile::Device::kDisk:
      cpu_.spend(kDiskCost);
      if (drive_.faults().write_protected) return DosError::kWriteProtect;
      if (drive_.faults().write_error) return DosError::kWriteFault;
      drive_.follow_path(f.file, cpu_.now(), true);
      f.written = true;
      if (buf.empty()) {
        drive_.set_size(f.file, f.position);  // a write of nothing cuts or extends the file here
      } else {
        n = drive_.write(f.file, f.position, buf);
        f.position += static_cast<std::uint32_t>(n);
      }
      break;
  }
  r.ax = static_cast<std::uint16_t>(n);
  return DosError::kNone;
}

DosError Dos::seek_handle(Registers& r, OpenFile* file) {
  if (!file) return DosError::kInvalidHandle;
  if (r.al() > 2) return DosError::kInvalidFunction;
  OpenFile& f = *file;
  std::uint32_t offset = (std::uint32_t{r.cx} << 16) | r.dx;
  std::uint32_t base = 0;
  if (f.device == OpenFile::Device::kDisk) {
    if (r.al() == 1) base = f.position;
    if (r.al() == 2) {
      drive_.follow_path(f.file, cpu_.now(), true);
      base = static_cast<std::uint32_t>(drive_.size(f.file));
    }
    f.position = base + offset;  // from the current position or the end the offset is signed: it wraps
  }
  r.dx = static_cast<std::uint16_t>(f.position >> 16);
  r.ax = static_cast<std::uint16_t>(f.position);
  return DosError::kNone;
}

}  // namespace zib::pc
