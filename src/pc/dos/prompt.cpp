#include "pc/dos/prompt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "pc/machine.h"

namespace zib::pc {

namespace {

// Where the prompt keeps its buffers, in its own memory behind its PSP.
constexpr std::uint16_t kLineBuffer = 0x100;  // INT 21h 0Ah: size, count, 128 bytes
constexpr std::uint8_t kLineSize = 128;
constexpr std::uint16_t kFileBuffer = 0x200;
constexpr std::uint16_t kFileChunk = 0x400;
constexpr std::uint16_t kOutBuffer = 0x600;
constexpr std::uint16_t kOutChunk = 0x200;
constexpr std::uint16_t kPathBuffer = 0x800;
constexpr std::uint16_t kStdout = 1;
constexpr char kEndOfFile = 0x1A;

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

constexpr std::string_view kBlanks = " \t";

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(kBlanks);
  return std::string(s.substr(b, e - b + 1));
}

// A name against a DOS wildcard pattern, part by part as DOS compares them: the name part (8) and
// the extension (3), each padded with blanks; "*" stands for the rest of its part, "?" for any one
// character, a blank of the padding included.
bool matches_pattern(std::string_view pattern, std::string_view name) {
  auto parts = [](std::string_view s) {
    auto dot = s.find('.');
    std::string base(s.substr(0, dot));
    std::string ext(dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1));
    return std::pair{base, ext};
  };
  auto part_matches = [](std::string p, std::string n, std::size_t width) {
    if (auto star = p.find('*'); star != std::string::npos) p = p.substr(0, star) + std::string(width, '?');
    p.resize(width, ' ');
    n.resize(width, ' ');
    for (std::size_t i = 0; i < width; ++i)
      if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
  };
  auto [pb, pe] = parts(upper(std::string(pattern)));
  auto [nb, ne] = parts(name);
  return part_matches(pb, nb, 8) && part_matches(pe, ne, 3);
}

constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// "mm-dd-yy" or with "/" or "." between, a two-digit year meaning 19yy from 80 on, else 20yy.
std::optional<std::array<int, 3>> parse_date(const std::string& text) {
  int mm = 0, dd = 0, yy = 0;
  char s1 = 0, s2 = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c%d %c", &mm, &s1, &dd, &s2, &yy, &extra) != 5) return std::nullopt;
  auto sep = [](char c) { return c == '-' || c == '/' || c == '.'; };
  if (!sep(s1) || !sep(s2) || yy < 0) return std::nullopt;
  if (yy < 100) yy += yy >= 80 ? 1900 : 2000;
  return std::array<int, 3>{yy, mm, dd};
}

// "hh", "hh:mm", "hh:mm:ss" or "hh:mm:ss.cc"; what is left out is 0.
std::optional<std::array<int, 4>> parse_time(const std::string& text) {
  std::array<int, 4> t{};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t digits = 0;
    int v = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 3) {
      v = v * 10 + (text[at++] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    t[static_cast<std::size_t>(i)] = v;
    if (at == text.size()) return t;
    char want = i < 2 ? ':' : '.';
    if (i == 3 || text[at] != want) return std::nullopt;
    ++at;
  }
  return std::nullopt;
}

class Session {
 public:
  Session(Machine& m, Dos& dos, std::uint16_t psp) : m_(m), dos_(dos), psp_(psp) {}

  void run(const PromptOptions& options) {
    m_.memory.write8(psp_, kLineBuffer + 1, 0);  // no template before the first line
    for (const auto& line : options.autoexec) {
      if (echo_) out(prompt() + line + "\r\n");
      execute(line);
      end_command();
    }
    for (;;) {
      if (echo_) out(prompt());
      std::string line = read_line();
      out("\n");
      if (trim(line).empty()) continue;
      execute(line);
      end_command();
    }
  }

 private:
  // A blank line parts a command's output from the next prompt; after CLS the prompt is at the top.
  void end_command() {
    if (!cleared_) out("\r\n");
    cleared_ = false;
  }

  std::string prompt() const { return "C:" + dos_.drive().current_directory() + ">"; }

  // INT 21h function `function` with AL = 0 (for an open: read access).
  Registers dos_call(std::uint8_t function, Registers r = {}) {
    r.ax = static_cast<std::uint16_t>(function << 8);
    m_.cpu.interrupt(0x21, r);
    return r;
  }

  void out(std::string_view s) {
    while (!s.empty()) {
      std::size_t n = std::min<std::size_t>(s.size(), kOutChunk);
      for (std::size_t i = 0; i < n; ++i)
        m_.memory.write8(psp_, static_cast<std::uint16_t>(kOutBuffer + i), static_cast<std::uint8_t>(s[i]));
      Registers r;
      r.bx = kStdout;
      r.cx = static_cast<std::uint16_t>(n);
      r.ds = psp_;
      r.dx = kOutBuffer;
      dos_call(int21::kWriteFile, r);
      s.remove_prefix(n);
    }
  }

  std::string read_line() {
    m_.memory.write8(psp_, kLineBuffer, kLineSize);
    Registers r;
    r.ds = psp_;
    r.dx = kLineBuffer;
    dos_call(int21::kBufferedInput, r);
    std::string line;
    std::uint8_t n = m_.memory.read8(psp_, kLineBuffer + 1);
    for (std::uint8_t i = 0; i < n; ++i)
      line.push_back(
          static_cast<char>(m_.memory.read8(psp_, static_cast<std::uint16_t>(kLineBuffer + 2 + i))));
    return line;
  }

  // The command's name ends at a blank, a Tab or a switch; the rest of the line is the program's
  // tail exactly as typed, trailing blanks and all.
  void execute(const std::string& line) {
    std::string text = line.substr(std::min(line.size(), line.find_first_not_of(kBlanks)));
    std::size_t end = text.find_first_of(" \t/");
    std::string word = upper(text.substr(0, end));
    std::string tail = end == std::string::npos ? std::string{} : text.substr(end);
    std::string arg = trim(tail);
    if (word == "EXIT") {
      // The PC's primary shell, loaded for good (COMMAND /P), has nothing to return to: DOS 3.3's
      // ignores EXIT, and so does this one, so ZIB's hooks always have a program under them.
    } else if (word == "VER") {
      out("\r\nDOS Version 3.30\r\n");
    } else if (word == "CLS") {
      clear_screen();
      cleared_ = true;
    } else if (word == "CD" || word == "CHDIR") {
      if (arg.empty())
        out("C:" + dos_.drive().current_directory() + "\r\n");
      else if (dos_.drive().change_directory(arg) != DosError::kNone)
        out("Invalid directory\r\n");
    } else if (word == "DIR") {
      dir(arg);
    } else if (word == "TYPE") {
      type(arg);
    } else if (word == "DATE") {
      date(arg);
    } else if (word == "TIME") {
      time(arg);
    } else if (word == "ECHO") {
      echo(tail, arg);
    } else if (word == "C:") {
    } else if (word.size() == 2 && word[1] == ':') {
      out("Invalid drive\r\n");  // drive C: is the only one
    } else {
      run_program(word, tail);
    }
  }

  void clear_screen() {
    Registers r = Registers{};
    r.ax = 0x0F00;
    m_.cpu.interrupt(0x10, r);
    std::uint8_t mode = r.al();
    r = Registers{};
    r.ax = mode;
    m_.cpu.interrupt(0x10, r);
  }

  // DIR [dir] or DIR [dir\]pattern: a name without an extension stands for all its extensions, as
  // in DOS's DIR.
  void dir(const std::string& arg) {
    std::string pattern = "*.*";
    auto at = dos_.drive().resolve(arg.empty() ? "." : arg);
    if (!at.ok() || at.kind != HostDrive::Kind::kDirectory) {
      auto sep = arg.find_last_of("\\:");
      std::string folder = sep == std::string::npos ? "." : arg.substr(0, sep + 1);
      if (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] != ':') folder.pop_back();
      pattern = arg.substr(sep == std::string::npos ? 0 : sep + 1);
      if (pattern.find('.') == std::string::npos) pattern += ".*";
      at = dos_.drive().resolve(folder);
      if (!at.ok() || at.kind != HostDrive::Kind::kDirectory) {
        out("File not found\r\n");
        return;
      }
    }
    out("\r\n Volume in drive C has no label\r\n Directory of  " + at.dos + "\r\n\r\n");
    auto entries = dos_.drive().list(at);
    std::erase_if(entries, [&](const HostDrive::Entry& e) { return !matches_pattern(pattern, e.name); });
    if (entries.empty()) {
      out("File not found\r\n");
      return;
    }
    for (const auto& e : entries) {
      auto dot = e.name.find('.');
      std::string base = e.name.substr(0, dot);
      std::string ext = dot == std::string::npos ? "" : e.name.substr(dot + 1);
      std::time_t t = static_cast<std::time_t>(e.mtime);
      std::tm tm{};
      gmtime_r(&t, &tm);
      int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
      char row[80];
      char size[16];
      if (e.directory)
        std::snprintf(size, sizeof size, "%-9s", "<DIR>");
      else
        std::snprintf(size, sizeof size, "%9llu", static_cast<unsigned long long>(e.size));
      std::snprintf(row, sizeof row, "%-8s %-3s %s %2d-%02d-%02d  %2d:%02d%c\r\n", base.c_str(), ext.c_str(),
                    size, tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, hour, tm.tm_min,
                    tm.tm_hour < 12 ? 'a' : 'p');
      out(row);
    }
    char summary[80];
    std::snprintf(summary, sizeof summary, "%9zu File(s) %9llu bytes free\r\n", entries.size(),
                  static_cast<unsigned long long>(dos_.drive().faults().free_bytes));
    out(summary);
  }

  // DATE and TIME: without a value they show the current one and ask for a new one, again after an
  // invalid one, until it is taken; Enter alone keeps the old. `set` tries a value through DOS.
  void ask_and_set(std::string text, const char* question, const char* invalid,
                   const std::function<bool(const std::string&)>& set) {
    for (;;) {
      if (text.empty()) {
        out(question);
        text = trim(read_line());
        out("\n");
        if (text.empty()) return;
      }
      if (set(text)) return;
      out(invalid);
      text.clear();
    }
  }

  void date(const std::string& arg) {
    if (arg.empty()) {
      Registers r = dos_call(int21::kGetSystemDate);
      char shown[48];
      std::snprintf(shown, sizeof shown, "Current date is %s %02d-%02d-%04d\r\n", kWeekdays[r.al() % 7],
                    r.dh(), r.dl(), r.cx);
      out(shown);
    }
    ask_and_set(arg, "Enter new date (mm-dd-yy): ", "Invalid date\r\n", [this](const std::string& text) {
      auto d = parse_date(text);
      if (!d) return false;
      Registers r;
      r.cx = static_cast<std::uint16_t>((*d)[0]);
      r.set_dh(static_cast<std::uint8_t>(std::clamp((*d)[1], 0, 255)));
      r.set_dl(static_cast<std::uint8_t>(std::clamp((*d)[2], 0, 255)));
      return dos_call(int21::kSetSystemDate, r).al() == 0;
    });
  }

  // The time of day in 24 hours, hh:mm:ss.cc.
  void time(const std::string& arg) {
    if (arg.empty()) {
      Registers r = dos_call(int21::kGetSystemTime);
      char shown[48];
      std::snprintf(shown, sizeof shown, "Current time is %2d:%02d:%02d.%02d\r\n", r.ch(), r.cl(), r.dh(),
                    r.dl());
      out(shown);
    }
    ask_and_set(arg, "Enter new time: ", "Invalid time\r\n", [this](const std::string& text) {
      auto t = parse_time(text);
      if (!t) return false;
      Registers r;
      r.set_ch(static_cast<std::uint8_t>(std::min((*t)[0], 255)));
      r.set_cl(static_cast<std::uint8_t>(std::min((*t)[1], 255)));
      r.set_dh(static_cast<std::uint8_t>(std::min((*t)[2], 255)));
      r.set_dl(static_cast<std::uint8_t>(std::min((*t)[3], 255)));
      return dos_call(int21::kSetSystemTime, r).al() == 0;
    });
  }

  // ECHO text prints it; ECHO ON and OFF show and hide the prompt; ECHO alone says which.
  void echo(const std::string& tail, const std::string& arg) {
    std::string word = upper(arg);
    if (word.empty())
      out(echo_ ? "ECHO is on\r\n" : "ECHO is off\r\n");
    else if (word == "ON" || word == "OFF")
      echo_ = word == "ON";
    else
      out(tail.substr(1) + "\r\n");  // the one blank after ECHO parts the word from the text
  }

  // Opens a file through INT 21h, as TYPE does; returns the handle or nothing.
  std::optional<std::uint16_t> open(const std::string& path) {
    if (path.size() >= 128) return std::nullopt;
    for (std::size_t i = 0; i < path.size(); ++i)
      m_.memory.write8(psp_, static_cast<std::uint16_t>(kPathBuffer + i), static_cast<std::uint8_t>(path[i]));
    m_.memory.write8(psp_, static_cast<std::uint16_t>(kPathBuffer + path.size()), 0);
    Registers r;
    r.ds = psp_;
    r.dx = kPathBuffer;
    r = dos_call(int21::kOpenFile, r);
    if (r.carry()) return std::nullopt;
    return r.ax;
  }

  void type(const std::string& arg) {
    if (arg.empty()) {
      out("Required parameter missing\r\n");
      return;
    }
    auto h = open(arg);
    if (!h) {
      out("File not found - " + upper(arg) + "\r\n");
      return;
    }
    for (;;) {
      Registers r;
      r.bx = *h;
      r.cx = kFileChunk;
      r.ds = psp_;
      r.dx = kFileBuffer;
      r = dos_call(int21::kReadFile, r);
      if (r.carry() || r.ax == 0) break;
      std::string chunk;
      for (std::uint16_t i = 0; i < r.ax; ++i)
        chunk.push_back(
            static_cast<char>(m_.memory.read8(psp_, static_cast<std::uint16_t>(kFileBuffer + i))));
      // TYPE stops at the end-of-file mark of a text file.
      auto eof = chunk.find(kEndOfFile);
      out(chunk.substr(0, eof));
      if (eof != std::string::npos) break;
    }
    Registers c;
    c.bx = *h;
    dos_call(int21::kCloseFile, c);
  }

  // The image of a command: NAME.COM or NAME.EXE in the current directory, then along PATH. A word
  // with a directory or an extension names its image itself.
  std::optional<std::string> find_image(const std::string& word) {
    auto is_file = [&](const std::string& p) {
      return dos_.drive().resolve(p).kind == HostDrive::Kind::kFile;
    };
    auto sep = word.find_last_of("\\:");
    bool has_ext = word.find('.', sep == std::string::npos ? 0 : sep) != std::string::npos;
    auto try_in = [&](const std::string& dir) -> std::optional<std::string> {
      std::string base = dir.empty() ? word : dir + (dir.back() == '\\' ? "" : "\\") + word;
      if (has_ext) return is_file(base) ? std::optional(base) : std::nullopt;
      for (const char* ext : {".COM", ".EXE"})
        if (is_file(base + ext)) return base + ext;
      return std::nullopt;
    };
    if (auto found = try_in("")) return found;
    if (word.find_first_of("\\:") != std::string::npos) return std::nullopt;
    std::string path = environment("PATH");
    for (std::size_t start = 0; start <= path.size();) {
      std::size_t semi = path.find(';', start);
      std::string dir = path.substr(start, semi - start);
      if (!dir.empty())
        if (auto found = try_in(dir)) return found;
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    return std::nullopt;
  }

  std::string environment(const std::string& name) const {
    std::uint16_t env = m_.memory.read16(psp_, psp::kEnvironment);
    std::string prefix = name + "=";
    for (std::uint16_t off = 0; m_.memory.read8(env, off) != 0;) {
      std::string s = m_.memory.read_asciiz(env, off, 0x8000);
      if (s.rfind(prefix, 0) == 0) return s.substr(prefix.size());
      off = static_cast<std::uint16_t>(off + s.size() + 1);
    }
    return {};
  }

  void run_program(const std::string& word, const std::string& tail) {
    auto image = find_image(word);
    if (!image) {
      out("Bad command or file name\r\n");
      return;
    }
    auto at = dos_.drive().resolve(*image);
    std::string base = at.dos.substr(at.dos.rfind('\\') + 1);
    base = base.substr(0, base.find('.'));
    const Dos::ProgramEntry* p = dos_.find_program(base);
    if (!p || !p->code) {
      out(base + " is not installed yet: this machine does not have its code\r\n");
      return;
    }
    auto result = dos_.exec(at.dos, tail);
    if (result.error == DosError::kInsufficientMemory)
      out("Program too big to fit in memory\r\n");
    else if (result.error != DosError::kNone)
      out("Bad command or file name\r\n");
  }

  Machine& m_;
  Dos& dos_;
  std::uint16_t psp_;
  bool cleared_ = false;
  bool echo_ = true;
};

double seconds_in_tail(const Memory& mem, std::uint16_t psp, double otherwise) {
  std::string tail;
  std::uint8_t n = mem.read8(psp, psp::kTail);
  for (std::uint8_t i = 0; i < n; ++i)
    tail.push_back(static_cast<char>(mem.read8(psp, static_cast<std::uint16_t>(psp::kTail + 1 + i))));
  char* end = nullptr;
  double s = std::strtod(tail.c_str(), &end);
  // strtod also takes "nan", "inf" and times past the clock's 2^64 ticks, which count nothing.
  const double longest = static_cast<double>(~Ticks{0} / kMasterHz);
  return end == tail.c_str() || !(s >= 0 && s < longest) ? otherwise : s;
}

constexpr std::uint16_t kPrinterHandle = 4;
constexpr std::uint16_t kToolParagraphs = 0x1100;  // 64 KB of data behind the PSP

}  // namespace

Dos::Program command_prompt(PromptOptions options) {
  return [options = std::move(options)](Machine& m, Dos& dos, std::uint16_t psp) {
    Session(m, dos, psp).run(options);
  };
}

void register_tools(Dos& dos) {
  dos.register_program(
      {"BUSY", "C:\\DOS\\BUSY.COM", kToolParagraphs, [](Machine& m, Dos&, std::uint16_t psp) {
         double s = seconds_in_tail(m.memory, psp, -1);
         Ticks until = s < 0 ? ~Ticks{0} : m.now() + seconds(s);
         m.cpu.sti();
         while (m.now() < until) m.cpu.spend(microseconds(100));
       }});
  dos.register_program(
      {"DOSWAIT", "C:\\DOS\\DOSWAIT.COM", kToolParagraphs, [](Machine& m, Dos&, std::uint16_t psp) {
         double s = seconds_in_tail(m.memory, psp, 0);
         double chars = s * static_cast<double>(seconds(1)) / static_cast<double>(Dos::kPrinterCharTime);
         Registers r;
         r.ax = 0x4000;
         r.bx = kPrinterHandle;
         r.cx = static_cast<std::uint16_t>(std::min(chars + 0.5, 65535.0));
         r.ds = static_cast<std::uint16_t>(psp + psp::kParagraphs);
         r.dx = 0;
         m.cpu.interrupt(0x21, r);
       }});
}

}  // namespace zib::pc
