#include "reception/exchange_calls.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "pc/dos/dos.h"
#include "pc/dos/prompt.h"
#include "pc/machine.h"
#include "zib/core/resident_image.h"
#include "zib/core/resident_state.h"
#include "zib/program/installer.h"

namespace zib::reception {

namespace {

namespace fs = std::filesystem;

constexpr char kAutoliftNoWindow = 0x0B;  // Sound, Filter, Autolift; Show Wind. off

constexpr std::uint8_t kCom1Vector = 0x0C;  // IRQ 4

// ZIB installed on COM1 from the prompt, the line on COM1.
class InstalledZib {
 public:
  explicit InstalledZib(std::uint64_t seed, const CallSetup& setup = {})
      : setup_(setup), m_(pc::MachineConfig{.machine_class = setup.machine}) {
    std::string t = (fs::temp_directory_path() / "zib-reception-XXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("no temporary directory");
    drive_ = t;
    dos_ = std::make_unique<pc::Dos>(m_, pc::DosConfig{drive_, {}});
    dos_->register_program(
        {"ZIB", "C:\\ZIB\\ZIB.EXE", core::image::kProgramParagraphs,
         [](pc::Machine& mm, pc::Dos&, std::uint16_t psp) { program::zib_program(mm.cpu, psp); }});
    dos_->install_images();
    std::ofstream(zib_dir() / "config.zib", std::ios::binary)
        .write(std::string{'\x1F', '\x1E', '\x30', '\x1F', '\x1F', kAutoliftNoWindow, 1, 2}.data(), 8);
    line_ = std::make_unique<phone::Line>(m_, 1, seed, setup.line);
    m_.start([this] { dos_->run_shell(pc::command_prompt({{"ZIB 1"}})); });
    m_.run_until(pc::seconds(1));
    const pc::FarPtr hook = m_.cpu.vector(kCom1Vector);
    st_ =
        &core::resident_state_at(m_.memory, static_cast<std::uint16_t>(hook.segment - core::kPspParagraphs));
  }
  ~InstalledZib() {
    m_.stop();
    line_.reset();
    dos_.reset();
    std::error_code ec;
    fs::remove_all(drive_, ec);
  }

  phone::Line& line() { return *line_; }

  // The symbols ZIB's receiver stored in its latest attempt.
  std::string stored() const {
    return std::string(
        st_->symbol_buffer.begin(),
        st_->symbol_buffer.begin() + std::min<std::size_t>(st_->symbol_count, st_->symbol_buffer.size()));
  }

  // One call: rings, is seized and logged, held for `held` seconds more, answered at the set and
  // ended. The number ZIB logged for it, "" when none.
  std::string call(const std::string& number, double held) {
    std::size_t before = log().size() / 68;
    phone::IncomingCall c = setup_.call;
    c.number = number;
    if (!line_->place_call(c)) throw std::runtime_error("the line was not free for the next call");
    pc::Ticks placed = m_.now();
    std::string l;
    while ((l = log()).size() / 68 == before && m_.now() < placed + pc::seconds(30))
      m_.run_until(m_.now() + pc::milliseconds(100));
    m_.run_until(m_.now() + pc::seconds(held));
    line_->lift_handset();  // DCD for 10 ticks lets ZIB's hold go; the call goes on at the set
    m_.run_until(m_.now() + pc::seconds(2));
    line_->hang_up_caller();
    line_->replace_handset();
    m_.run_until(m_.now() + pc::seconds(3));
    return l.size() / 68 > before ? l.substr(before * 68 + 20, 7) : std::string();
  }

 private:
  fs::path zib_dir() const {
    for (auto& e : fs::directory_iterator(drive_))
      if (e.is_directory() && (e.path().filename() == "zib" || e.path().filename() == "ZIB")) return e.path();
    return drive_ / "zib";
  }
  std::string log() const {
    for (auto& e : fs::directory_iterator(zib_dir())) {
      std::string name = e.path().filename().string();
      if (name != "zib.log" && name != "ZIB.LOG") continue;
      std::ifstream in(e.path(), std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    return {};
  }

  CallSetup setup_;
  fs::path drive_;
  pc::Machine m_;
  const core::ResidentState* st_ = nullptr;
  std::unique_ptr<pc::Dos> dos_;
  std::unique_ptr<phone::Line> line_;
};

}  // namespace

Verdict judge(const std::string& sent, const std::string& logged) {
  if (logged == sent) return Verdict::right;
  if (logged == "Unknown") return Verdict::unknown;
  bool readable_ones_right = logged.size() == sent.size();
  bool any_unreadable = false;
  for (std::size_t k = 0; readable_ones_right && k < logged.size(); ++k) {
    any_unreadable |= logged[k] == '?';
    readable_ones_right = logged[k] == '?' || logged[k] == sent[k];
  }
  return any_unreadable && readable_ones_right ? Verdict::unreadable : Verdict::wrong;
}

CallTally& CallTally::operator+=(const CallTally& t) {
  right += t.right;
  unreadable += t.unreadable;
  unknown += t.unknown;
  wrong += t.wrong;
  missed += t.missed;
  wrong_numbers.insert(wrong_numbers.end(), t.wrong_numbers.begin(), t.wrong_numbers.end());
  return *this;
}

CallTally calls_through_exchange(const CallSetup& setup, std::uint64_t seed, int calls,
                                 const std::function<std::string(int)>& number_for) {
  InstalledZib zib(seed, setup);
  CallTally t;
  for (int i = 0; i < calls; ++i) {
    std::string number = number_for(i);
    std::string got = zib.call(number, 0);
    if (got.empty()) {
      ++t.missed;
      continue;
    }
    switch (judge(number, got)) {
      case Verdict::right:
        ++t.right;
        break;
      case Verdict::unreadable:
        ++t.unreadable;
        break;
      case Verdict::unknown:
        ++t.unknown;
        break;
      case Verdict::wrong:
        ++t.wrong;
        t.wrong_numbers.push_back({number, got, zib.stored()});
        break;
    }
  }
  return t;
}

CallTally clean_calls(const std::string& number, std::uint64_t seed, int calls) {
  return calls_through_exchange({}, seed, calls, [&](int) { return number; });
}

std::vector<LineMemory> line_memory(const std::vector<int>& after_calls) {
  constexpr double kHeldSeconds = 5;
  std::vector<LineMemory> out;
  for (int keep = 1; keep >= 0; --keep) {
    InstalledZib zib(1);
    if (!keep) zib.line().keep_history({false, false});
    int done = 0;
    for (std::size_t k = 0; k < after_calls.size(); ++k) {
      for (; done < after_calls[k]; ++done) zib.call("2334567", kHeldSeconds);
      if (keep)
        out.push_back({done, zib.line().bytes_held(), 0});
      else
        out[k].forgotten = zib.line().bytes_held();
    }
  }
  return out;
}

}  // namespace zib::reception
