#include "pc/dos/drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace zib::pc {

namespace fs = std::filesystem;

HostFile::HostFile(int fd) : fd_(fd) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0)
    id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

HostFile& HostFile::operator=(HostFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    id_ = o.id_;
    cache_ = o.cache_;
    cache_epoch_ = o.cache_epoch_;
    path_ = std::move(o.path_);
    writable_ = o.writable_;
    next_follow_ = o.next_follow_;
    o.fd_ = -1;
  }
  return *this;
}

namespace {

// Characters DOS refuses in a file name, besides control characters and the space.
constexpr std::string_view kBadNameChars = "\"*+,/:;<=>?[\\]|";

bool valid_name_char(unsigned char c) {
  return c > 0x20 && kBadNameChars.find(static_cast<char>(c)) == std::string_view::npos;
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string to_lower(std::string s) {
  for (auto& c : s) c = lower(c);
  return s;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

DosError errno_to_dos(int e) {
  switch (e) {
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOTDIR:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    default:
      return DosError::kAccessDenied;
  }
}

// A DOS directory keeps its date when entries come and go in it; the host's changes it. This puts
// the parent's time back after an entry has been made or removed.
class KeepParentTime {
 public:
  explicit KeepParentTime(const fs::path& entry) : parent_(entry.parent_path()) {
    struct stat st {};
    kept_ = ::stat(parent_.c_str(), &st) == 0;
    times_[0] = st.st_atim;
    times_[1] = st.st_mtim;
  }
  ~KeepParentTime() {
    if (kept_) ::utimensat(AT_FDCWD, parent_.c_str(), times_, 0);
  }
  KeepParentTime(const KeepParentTime&) = delete;
  KeepParentTime& operator=(const KeepParentTime&) = delete;

 private:
  fs::path parent_;
  bool kept_ = false;
  timespec times_[2] = {};
};

}  // namespace

std::string HostDrive::dos_name(std::string_view name) {
  auto dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return {};
  for (unsigned char c : base)
    if (!valid_name_char(c)) return {};
  for (unsigned char c : ext)
    if (!valid_name_char(c)) return {};
  std::string out;
  for (char c : base.substr(0, 8)) out.push_back(upper(c));
  if (!ext.empty()) {
    out.push_back('.');
    for (char c : ext.substr(0, 3)) out.push_back(upper(c));
  }
  return out;
}

HostDrive::HostDrive(const fs::path& root) : root_(fs::canonical(root)) {}

bool HostDrive::inside_root(const fs::path& p) const {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(p, ec);
  if (ec) return false;
  auto [r, q] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
  return r == root_.end();
}

fs::path HostDrive::find_entry(const fs::path& dir, const std::string& name) const {
  // Several host names can fold to one DOS name (ZIB.LOG and zib.log); the smallest wins, so the
  // choice does not depend on the order in which the host lists a directory.
  std::string best;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string host = e.path().filename().string();
    if (dos_name(host) == name && host.size() == name.size() && (best.empty() || host < best)) best = host;
  }
  return best.empty() ? fs::path{} : dir / best;
}

HostDrive::Lookup HostDrive::resolve(std::string_view path) const {
  Lookup out;
  out.error = DosError::kPathNotFound;
  if (path.size() >= 2 && path[1] == ':') {
    if (upper(path[0]) != 'C') return out;
    path.remove_prefix(2);
  }
  std::vector<std::string> names;
  if (!path.empty() && is_separator(path[0])) {
    path.remove_prefix(1);
  } else {
    names = cwd_;
  }
  // Split into names; an empty name (two separators, or one at the end) makes the path invalid.
  if (!path.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t end = start;
      while (end < path.size() && !is_separator(path[end])) ++end;
      std::string_view part = path.substr(start, end - start);
      if (part.empty()) return out;
      if (part == ".") {
      } else if (part == "..") {
        if (names.empty()) return out;
        names.pop_back();
      } else {
        std::string n = dos_name(part);
        if (n.empty()) return out;
        names.push_back(std::move(n));
      }
      if (end == path.size()) break;
      start = end + 1;
    }
  }

  fs::path host = root_;
  out.dos = "C:";
  for (std::size_t i = 0; i < names.size(); ++i) {
    out.dos += "\\" + names[i];
    fs::path found = find_entry(host, names[i]);
    bool last = i + 1 == names.size();
    if (found.empty()) {
      if (!last) return out;
      host /= to_lower(names[i]);
      break;
    }
    host = found;
    std::error_code ec;
    if (!inside_root(host)) return out;
    if (!last && !fs::is_directory(host, ec)) return out;
  }
  if (names.empty()) out.dos += "\\";
  std::error_code ec;
  auto st = fs::status(host, ec);
  out.kind = ec || !fs::exists(st) ? Kind::kMissing : fs::is_directory(st) ? Kind::kDirectory : Kind::kFile;
  out.host = host;
  out.error = DosError::kNone;
  return out;
}

std::string HostDrive::current_directory() const {
  std::string s;
  for (const auto& n : cwd_) s += "\\" + n;
  return s.empty() ? "\\" : s;
}

DosError HostDrive::change_directory(std::string_view path) {
  Lookup at = resolve(path);
  if (!at.ok() || at.kind != Kind::kDirectory) return DosError::kPathNotFound;
  // at.dos is "C:\" or "C:\A\B": keep the names after the drive.
  cwd_.clear();
  std::string_view rest = std::string_view(at.dos).substr(3);
  while (!rest.empty()) {
    auto sep = rest.find('\\');
    cwd_.emplace_back(rest.substr(0, sep));
    rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 1);
  }
  return DosError::kNone;
}

DosError HostDrive::open(const Lookup& at, bool writable, HostFile& out, Ticks now) const {
  if (at.kind == Kind::kMissing) return DosError::kFileNotFound;
  if (at.kind == Kind::kDirectory) return DosError::kAccessDenied;
  int fd = ::open(at.host.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return errno_to_dos(errno);
  out = HostFile(fd);
  out.path_ = at.host;
  out.writable_ = writable;
  out.next_follow_ = now + kRecheckAfter;
  cache_for(out, true, now);
  return DosError::kNone;
}

DosError HostDrive::create(const Lookup& at, HostFile& out) {
  if (faults_.write_protected) return DosError::kWriteProtect;
  if (at.kind == Kind::kDirectory || faults_.read_only_directories) return DosError::kAccessDenied;
  KeepParentTime keep(at.host);
  // The host file is opened first and cut afterwards, so its old size can go back to the free space.
  int fd = ::open(at.host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno == ENOENT ? DosError::kPathNotFound : errno_to_dos(errno);
  out = HostFile(fd);
  out.path_ = at.host;
  out.writable_ = true;
  set_size(out, 0);
  return DosError::kNone;
}

DosError HostDrive::remove(const Lookup& at) {
  if (at.kind == Kind::kMissing) return DosError::kFileNotFound;
  if (faults_.write_protected) return DosError::kWriteProtect;
  if (at.kind == Kind::kDirectory || faults_.read_only_directories) return DosError::kAccessDenied;
  std::error_code ec;
  auto size = fs::file_size(at.host, ec);
  KeepParentTime keep(at.host);
  {
    int fd = ::open(at.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) forget(HostFile(fd));  // its inode may come back as another file
  }
  if (!fs::remove(at.host, ec) || ec) return DosError::kAccessDenied;
  faults_.free_bytes += size;
  return DosError::kNone;
}

std::vector<HostDrive::Entry> HostDrive::list(const Lookup& dir) const {
  std::vector<Entry> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir.host, ec)) {
    std::string host = e.path().filename().string();
    std::string name = dos_name(host);
    if (name.empty() || name.size() != host.size() || !inside_root(e.path())) continue;
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) continue;
    out.push_back({name, S_ISDIR(st.st_mode),
                   S_ISDIR(st.st_mode) ? 0u : static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtime)});
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  out.erase(
      std::unique(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name == b.name; }),
      out.end());
  return out;
}

FileStamp HostDrive::stamp_of(const HostFile& f) {
  struct stat st {};
  if (::fstat(f.fd(), &st) != 0) return {};
  return {static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec), static_cast<std::int64_t>(st.st_ctim.tv_sec),
          static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

FileCache& HostDrive::cache_of(const HostFile& f) const {
  if (!f.cache_ || f.cache_epoch_ != epoch_) {
    f.cache_ = &cache_[f.id()];
    f.cache_epoch_ = epoch_;
  }
  return *f.cache_;
}

FileCache& HostDrive::cache_for(const HostFile& f, bool check, Ticks now) const {
  FileCache& c = cache_of(f);
  if (check || now >= c.next_check) {
    c.next_check = now + kRecheckAfter;
    FileStamp seen = stamp_of(f);
    if (!(seen == c.stamp)) {
      c.drop_all();
      c.stamp = seen;
    }
  }
  return c;
}

DosError HostDrive::fill(const HostFile& f, FileCache& c, std::uint64_t number, std::size_t count) const {
  // Slots that get no bytes (behind the end of the file) are left empty; the first block is kept
  // even when empty, as the end of the file.
  iovec io[kReadAhead];
  for (std::size_t i = 0; i < count; ++i) {
    FileCache::Block& b = c.blocks[(number + i) % kBlocksPerFile];
    b.number = FileCache::Block::kEmpty;
    b.bytes.resize(kBlock);
  }
  std::size_t want = count * kBlock;
  std::size_t got = 0;
  while (got < want) {
    std::size_t first = got / kBlock;
    int n_io = 0;
    for (std::size_t i = first; i < count; ++i) {
      FileCache::Block& b = c.blocks[(number + i) % kBlocksPerFile];
      std::size_t skip = i == first ? got % kBlock : 0;
      io[n_io++] = {b.bytes.data() + skip, kBlock - skip};
    }
    ssize_t n = ::preadv(f.fd(), io, n_io, static_cast<off_t>(number * kBlock + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosError::kReadFault;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  for (std::size_t i = 0; i < count; ++i) {
    FileCache::Block& b = c.blocks[(number + i) % kBlocksPerFile];
    std::size_t have = got > i * kBlock ? std::min(kBlock, got - i * kBlock) : 0;
    b.bytes.resize(have);
    if (i == 0 || have > 0) b.number = number + i;
  }
  return DosError::kNone;
}

DosError HostDrive::read(const HostFile& f, std::uint32_t pos, std::span<std::uint8_t> out,
                         std::size_t& count, Ticks now) const {
  count = 0;
  if (faults_.read_error) return DosError::kReadFault;
  FileCache& c = cache_for(f, false, now);
  if (c.blocks.empty()) c.blocks.resize(kBlocksPerFile);
  while (count < out.size()) {
    std::uint64_t at = std::uint64_t{pos} + count;
    std::uint64_t number = at / kBlock;
    const FileCache::Block& slot = c.blocks[number % kBlocksPerFile];
    if (slot.number != number) {
      // A scan reads on from the block before: one host read serves the next blocks too.
      std::size_t ahead = number > 0 && c.holds(number - 1) ? kReadAhead : 1;
      if (DosError e = fill(f, c, number, ahead); e != DosError::kNone) return e;
    }
    const std::vector<std::uint8_t>& block = slot.bytes;
    std::size_t offset = static_cast<std::size_t>(at - number * kBlock);
    if (offset >= block.size()) break;  // the end of the file
    std::size_t n = std::min(block.size() - offset, out.size() - count);
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(offset), n,
                out.begin() + static_cast<std::ptrdiff_t>(count));
    count += n;
    if (block.size() < kBlock) break;
  }
  return DosError::kNone;
}

void HostDrive::follow_path(HostFile& f, Ticks now, bool at_once) const {
  if (f.path_.empty() || (!at_once && now < f.next_follow_)) return;
  f.next_follow_ = now + kRecheckAfter;
  // lstat and O_NOFOLLOW: a symbolic link put in the file's place is not followed out of the drive.
  struct stat st {};
  if (::lstat(f.path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (std::pair{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} == f.id())
    return;
  int fd = ::open(f.path_.c_str(), (f.writable_ ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  HostFile now_named(fd);
  now_named.path_ = std::move(f.path_);
  now_named.writable_ = f.writable_;
  now_named.next_follow_ = f.next_follow_;
  f = std::move(now_named);
  cache_for(f, true, now);  // a cache kept of that file from before is checked against it
}

std::uint64_t HostDrive::size(const HostFile& f) const {
  struct stat st {};
  return ::fstat(f.fd(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::size_t HostDrive::write(const HostFile& f, std::uint32_t pos, std::span<const std::uint8_t> in) {
  std::uint64_t old_size = size(f);
  std::uint64_t limit = old_size + faults_.free_bytes;  // the file may grow to here
  std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{pos} + in.size(), limit);
  if (end <= pos) return 0;
  std::size_t want = static_cast<std::size_t>(end - pos);
  std::size_t done = 0;
  while (done < want) {
    ssize_t n =
        ::pwrite(f.fd(), in.data() + done, want - done, static_cast<off_t>(pos) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::uint64_t new_size = size(f);
  if (new_size > old_size) faults_.free_bytes -= std::min(faults_.free_bytes, new_size - old_size);
  FileCache& c = cache_of(f);
  if (new_size != old_size) {
    c.drop_all();
  } else {
    for (std::uint64_t b = pos / kBlock; b <= (std::uint64_t{pos} + want - 1) / kBlock; ++b) c.drop(b);
  }
  c.stamp = stamp_of(f);
  return done;
}

void HostDrive::set_size(const HostFile& f, std::uint32_t pos) {
  std::uint64_t old_size = size(f);
  std::uint64_t target = std::min<std::uint64_t>(pos, old_size + faults_.free_bytes);
  if (::ftruncate(f.fd(), static_cast<off_t>(target)) != 0) return;
  FileCache& c = cache_of(f);
  c.drop_all();
  c.stamp = stamp_of(f);
  if (target > old_size)
    faults_.free_bytes -= target - old_size;
  else
    faults_.free_bytes += old_size - target;
}

void HostDrive::stamp(const HostFile& f, std::int64_t when) {
  timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
  ::futimens(f.fd(), times);
}

DosError HostDrive::make_directory(const Lookup& at, std::int64_t when) {
  if (faults_.write_protected) return DosError::kWriteProtect;
  if (at.kind != Kind::kMissing || faults_.read_only_directories) return DosError::kAccessDenied;
  KeepParentTime keep(at.host);
  if (::mkdir(at.host.c_str(), 0755) != 0)
    return errno == ENOENT ? DosError::kPathNotFound : DosError::kAccessDenied;
  timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
  ::utimensat(AT_FDCWD, at.host.c_str(), times, 0);
  return DosError::kNone;
}

}  // namespace zib::pc
