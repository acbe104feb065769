// Drive C: as a directory of the host, seen through DOS names.
//
// A DOS path (drive letter, "\" or "/" between names, 8.3 names in any case, "." and "..") is
// resolved name by name against the host directory, matching host entries case-insensitively, and
// can never lead outside it: ".." above the root, another drive, a malformed name or a symbolic link
// whose target lies outside the root all fail with "path not found", as DOS reports an unreachable
// path. Names longer than 8.3 are cut to 8.3, as DOS 3 does. A new file gets the lower-case form of
// its DOS name. Host entries whose names are not valid 8.3 names are invisible.
//
// A file is read through a cache of its contents in blocks, which every handle on the file shares:
// a lookup reads a few bytes from each of thousands of records, and one host read per block serves
// hundreds of them. Writes go through to the host file and drop the blocks they touch (all of the
// file's when its size changes), so the cache stays exact. A change made to the host file from
// outside (a dBASE tool editing the book) is seen by its size, modification and change times,
// checked when DOS opens the file and again by the first read of it once a timer tick of the PC's
// time has passed since the last check. A person's edit is slower than that, so whatever ZIB reads
// after it (the next key's redraw, the next call's lookup) sees it, and a lookup through a big book
// pays for one check (a system call) a tick, not one a record. A new file renamed into an open
// file's place (zib book import) is taken by the handle (follow_path), so that what is written
// through it reaches the file of that name.
//
// The drive also carries the faults the anomaly tests switch on: a disk that is full (writes come
// back short once the free space is used up), directories that are read-only (nothing can be created
// or deleted), a disk that fails every read or every write, and a write-protected disk. The free
// space is a budget that every growth of a file spends and every shrink gives back; it also keeps a
// stray seek and write from growing a host file without bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/clock.h"
#include "pc/memory.h"

namespace zib::pc {

// DOS error codes, as INT 21h returns them in AX with the carry flag set.
enum class DosError : std::uint16_t {
  kNone = 0x00,
  kInvalidFunction = 0x01,
  kFileNotFound = 0x02,
  kPathNotFound = 0x03,
  kTooManyOpenFiles = 0x04,
  kAccessDenied = 0x05,
  kInvalidHandle = 0x06,
  kInsufficientMemory = 0x08,
  kInvalidMemoryBlock = 0x09,
  kInvalidFormat = 0x0B,
  kInvalidAccessCode = 0x0C,
  kWriteProtect = 0x13,
  kWriteFault = 0x1D,
  kReadFault = 0x1E,
};

struct FileCache;

// A host file open for DOS; closes itself. It knows which host file it is (device and inode), so
// that every handle on one file shares that file's cache, and keeps where that cache is, so that
// a read does not look it up. It also keeps the host path it was opened by and how, so that it can
// take the file that path names when another has been put there (HostDrive::follow_path).
class HostFile {
 public:
  HostFile() = default;
  explicit HostFile(int fd);
  ~HostFile();
  HostFile(HostFile&& o) noexcept
      : fd_(o.fd_),
        id_(o.id_),
        cache_(o.cache_),
        cache_epoch_(o.cache_epoch_),
        path_(std::move(o.path_)),
        writable_(o.writable_),
        next_follow_(o.next_follow_) {
    o.fd_ = -1;
  }
  HostFile& operator=(HostFile&& o) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  std::pair<std::uint64_t, std::uint64_t> id() const { return id_; }

 private:
  friend class HostDrive;
  int fd_ = -1;
  std::pair<std::uint64_t, std::uint64_t> id_{};  // st_dev, st_ino
  // The drive's cache of this file, good while the drive's epoch is the one noted here.
  mutable FileCache* cache_ = nullptr;
  mutable std::uint64_t cache_epoch_ = 0;
  std::filesystem::path path_;  // where the file was opened; empty for one that follows no path
  bool writable_ = false;
  Ticks next_follow_ = 0;  // the PC's time from which a read looks at the path again
};

// What the host says of a file; a cache is good while it says the same.
struct FileStamp {
  std::int64_t size = -1, mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The drive's cache of one host file: blocks of 4 KiB, block n in slot n % 256 (1 MiB in all).
struct FileCache {
  static constexpr std::size_t kSlots = 256;
  struct Block {
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    std::uint64_t number = kEmpty;
    std::vector<std::uint8_t> bytes;  // short at the end of the file
  };
  FileStamp stamp;
  Ticks next_check = 0;  // the PC's time from which the next read checks the host file again
  std::vector<Block> blocks;
  void drop(std::uint64_t number) {
    if (holds(number)) blocks[number % kSlots].number = Block::kEmpty;
  }
  void drop_all() {
    for (Block& b : blocks) b.number = Block::kEmpty;
  }
  bool holds(std::uint64_t number) const {
    return !blocks.empty() && blocks[number % kSlots].number == number;
  }
};

class HostDrive {
 public:
  static constexpr std::uint64_t kDefaultFreeBytes = 32u << 20;  // a 32 MB DOS 3 partition's worth

  struct Faults {
    std::uint64_t free_bytes = kDefaultFreeBytes;
    bool read_only_directories = false;  // create and delete fail with "access denied"
    bool read_error = false;             // every read of a disk file fails with "read fault"
    bool write_error = false;            // every write of a disk file fails with "write fault"
    // A write-protected disk: files open for reading and writing as before, but every write,
    // create and delete fails with "write protect", as DOS reports it once the critical-error
    // handler has failed the call.
    bool write_protected = false;
  };

  enum class Kind { kMissing, kFile, kDirectory };

  struct Lookup {
    DosError error = DosError::kNone;
    std::filesystem::path host;  // where the name is or would be created
    std::string dos;             // the full DOS form, e.g. C:\ZIB\ZIB.EXE
    Kind kind = Kind::kMissing;
    bool ok() const { return error == DosError::kNone; }
  };

  struct Entry {
    std::string name;  // DOS form: NAME.EXT in upper case
    bool directory = false;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // seconds since 1970, taken as local time of the simulated PC
  };

  // root must be an existing directory.
  explicit HostDrive(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }
  Faults& faults() { return faults_; }

  // The current directory, as DOS shows it: "\" or "\ZIB".
  std::string current_directory() const;
  DosError change_directory(std::string_view dos_path);

  Lookup resolve(std::string_view dos_path) const;

  // Opening and creating; the Lookup must be ok(). Create truncates an existing file. `now` is the
  // PC's time, from which the file's next check against the host is counted.
  DosError open(const Lookup& at, bool writable, HostFile& out, Ticks now) const;
  DosError create(const Lookup& at, HostFile& out);
  DosError remove(const Lookup& at);
  // The entries of a directory, sorted by DOS name; "." and ".." are left out.
  std::vector<Entry> list(const Lookup& dir) const;

  // Transfers at an absolute position, reads at the PC's time `now`. A read returns the byte count
  // (short at the end of the file).
  DosError read(const HostFile& f, std::uint32_t pos, std::span<std::uint8_t> out, std::size_t& count,
                Ticks now) const;
  // The same read when one cached block holds all of it and no check of the host file is due;
  // otherwise false, and nothing is done (read() then does it). A lookup's reads end here.
  bool read_cached(const HostFile& f, std::uint32_t pos, std::span<std::uint8_t> out, Ticks now) const {
    FileCache* c = f.cache_;
    if (!c || f.cache_epoch_ != epoch_ || faults_.read_error || now >= c->next_check) return false;
    std::uint64_t number = pos / kBlock;
    std::size_t offset = pos % kBlock;
    if (!c->holds(number)) return false;
    const std::vector<std::uint8_t>& block = c->blocks[number % kBlocksPerFile].bytes;
    if (offset + out.size() > block.size()) return false;
    copy_bytes(out.data(), block.data() + offset, out.size());
    return true;
  }
  // Makes the handle's file the one its path names now, if that is another file than the one it
  // has: a tool on the host (zib book import) wrote a new book beside the old one and renamed it
  // into place, and what the handle writes from then on must reach the file of that name. The
  // test is the file's identity, device and inode, which the rename changes whatever size and times
  // the new file has. `at_once` looks now (before a write, or a seek from the end, whose size
  // places the next write); otherwise only once a timer tick of the PC's time has passed since the
  // last look, as reads check the cache, so a lookup's reads pay for one system call a tick. A path
  // that names nothing now, or not a plain file, leaves the handle on its file.
  void follow_path(HostFile& f, Ticks now, bool at_once) const;

  // A write stops short when the free space is used up; it never fails otherwise.
  std::size_t write(const HostFile& f, std::uint32_t pos, std::span<const std::uint8_t> in);
  // Sets the size of the file to pos (the DOS write of zero bytes), within the free space.
  void set_size(const HostFile& f, std::uint32_t pos);
  std::uint64_t size(const HostFile& f) const;
  // Stamps a file with a time of the simulated PC (seconds since 1970), as DOS does when a file
  // that was written is closed.
  static void stamp(const HostFile& f, std::int64_t when);
  // Makes a directory (the DOS name's lower-case form) and stamps it likewise.
  DosError make_directory(const Lookup& at, std::int64_t when);

  // The DOS 8.3 form of one name (upper case, cut to 8.3), or empty when it is not a valid name.
  static std::string dos_name(std::string_view name);

 private:
  bool inside_root(const std::filesystem::path& p) const;
  // The host entry of dir whose DOS form is name; empty when there is none.
  std::filesystem::path find_entry(const std::filesystem::path& dir, const std::string& name) const;

  static constexpr std::size_t kBlock = 4096;
  static constexpr std::size_t kBlocksPerFile = FileCache::kSlots;
  static constexpr Ticks kRecheckAfter = kTicksPerTimerTick;
  // A miss right behind a cached block (a scan through the file) reads this many blocks at once.
  static constexpr std::size_t kReadAhead = 16;

  static FileStamp stamp_of(const HostFile& f);
  // The file's cache, emptied first if the host file has changed; checked when `check` says so or
  // its next check is due at `now`.
  FileCache& cache_for(const HostFile& f, bool check, Ticks now) const;
  FileCache& cache_of(const HostFile& f) const;
  // Reads the blocks from `number` on (at most `count`, each into its slot) with one host read.
  DosError fill(const HostFile& f, FileCache& c, std::uint64_t number, std::size_t count) const;
  void forget(const HostFile& f) const {
    cache_.erase(f.id());
    ++epoch_;  // every HostFile's note of its cache is looked up again
  }

  std::filesystem::path root_;
  std::vector<std::string> cwd_;  // DOS names below the root
  Faults faults_;
  mutable std::map<std::pair<std::uint64_t, std::uint64_t>, FileCache> cache_;
  mutable std::uint64_t epoch_ = 1;
};

}  // namespace zib::pc
