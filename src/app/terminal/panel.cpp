#include "app/terminal/panel.h"

#include <algorithm>
#include <cstdio>

#include "app/cp437.h"

namespace zib::app {

namespace {

// 80 characters wide; a name from the phone book may hold characters of more than one byte.
std::string fit(std::string s) {
  std::size_t chars = 0, i = 0;
  for (; i < s.size() && chars < 80; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;  // the last one whole
  if (chars == 80 && i < s.size()) s.resize(i);
  return s + std::string(80 - std::min<std::size_t>(chars, 80), ' ');
}

// Left text, then right text flush with the row's end; the left one gives way when both do not fit.
std::string left_right(std::string left, const std::string& right) {
  const std::size_t room = 80 - right.size() - 2;
  if (left.size() > room) left.resize(room);
  left.resize(80 - right.size(), ' ');
  return left + right;
}

std::string hex2(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// Bits named from bit 0 up; an empty name is a bit not shown.
std::string bit_names(std::uint8_t v, const char* const names[8]) {
  std::string s;
  for (int b = 0; b < 8; ++b) {
    if ((v & (1 << b)) && *names[b]) s += std::string(s.empty() ? "" : " ") + names[b];
  }
  return s.empty() ? "-" : s;
}

constexpr const char* kMcrBits[8] = {"DTR", "RTS", "OUT1", "OUT2", "LOOP", "", "", ""};
constexpr const char* kMsrBits[8] = {"dCTS", "dDSR", "TERI", "dDCD", "CTS", "DSR", "RI", "DCD"};

std::string outcome_name(DialOutcome o, const std::string& prefix) {
  switch (o) {
    case DialOutcome::kAnswer:
      return "ringback, then answer";
    case DialOutcome::kBusy:
      return "busy";
    case DialOutcome::kNoAnswer:
      return "ringback, no answer";
    case DialOutcome::kSecondDialTone:
      return "2nd dial tone after " + prefix;
  }
  return "";
}

// A key as the notices name it: the character it typed, else in general.
std::string key_name(const KeyEvent& e) {
  if (e.text) return "\"" + std::string(1, e.text) + "\"";
  if (e.alt_code) return "\"" + std::string(cp437_utf8(e.alt_code)) + "\"";
  if (e.foreign) return "\"" + encode_utf8(e.foreign) + "\"";
  return "That key";
}

using Kind = PanelCommand::Kind;

// The function keys by their place in the prefix row's "1234567890-=": F1 to F12.
constexpr PcKey kFunctionKeys[] = {keys::kF1, keys::kF2, keys::kF3, keys::kF4,  keys::kF5,  keys::kF6,
                                   keys::kF7, keys::kF8, keys::kF9, keys::kF10, keys::kF11, keys::kF12};

constexpr PrefixKey kPrefixKeys[] = {
    {"c",
     "C call",
     "call in",
     "place an incoming call: type the caller's number (7 digits), Enter, the category digit "
     "(Enter alone: 1), Enter; Esc cancels",
     Kind::kPlaceCall,
     {}},
    {"l",
     "L handset",
     "handset",
     "lift or replace the handset of the telephone set on the line",
     Kind::kToggleHandset,
     {}},
    {"h", "H hangup", "caller hangs up", "hang up as the caller", Kind::kCallerHangUp, {}},
    {"d",
     "D dial",
     "dial result",
     "choose what a dialled number gets: ringback then answer, busy, ringback and no answer, or "
     "a second dial tone after a prefix (typed then, one or two digits; the rest of the number is "
     "answered)",
     Kind::kNextDialOutcome,
     {}},
    {"1234567890-=",
     "1-= F1-12",
     "",
     "F1 to F12, for when the desktop takes the function keys",
     Kind::kKey,
     {}},
    {"k", "K ^Alt+K", "", "Ctrl+Alt+K, ZIB's hotkey", Kind::kKey, {key_of('k'), mods::kCtrl | mods::kAlt}},
    {"n", "N Num", "", "NumLock", Kind::kKey, {keys::kNumLock}},
    {"p", "P pic", "", "save the screen as a PNG picture (--picture)", Kind::kScreenPicture, {}},
    {"m",
     "M MCR",
     "",
     "show the port's modem lines (MCR and MSR bits) in place of the words, or the words again",
     Kind::kToggleModemLines,
     {}},
    {"q", "Q quit", "quit", "quit", Kind::kQuit, {}},
};
static_assert(std::size(kFunctionKeys) == std::string_view("1234567890-=").size());

PanelCommand command(PanelCommand::Kind kind, KeyEvent key = {}) {
  PanelCommand c;
  c.kind = kind;
  c.key = key;
  return c;
}

PanelCommand notice(std::string text) {
  PanelCommand c = command(Kind::kNotice);
  c.notice = std::move(text);
  return c;
}

}  // namespace

std::span<const PrefixKey> prefix_keys() {
  return kPrefixKeys;
}

std::vector<PanelCommand> PanelInput::handle(const KeyEvent& e) {
  const bool is_prefix = e.key == kPrefixKey && e.modifiers == mods::kCtrl;
  switch (mode_) {
    case Mode::kKeys:
      if (is_prefix) {
        mode_ = Mode::kPrefix;
        return {};
      }
      if (e.foreign)
        return {notice(key_name(e) + " is not in code page 437, the PC's characters: nothing typed")};
      return {command(Kind::kKey, e)};

    case Mode::kPrefix: {
      mode_ = Mode::kKeys;
      if (is_prefix) return {command(Kind::kKey, e)};  // twice: the PC gets Ctrl+]
      const char c = (e.text >= 'A' && e.text <= 'Z') ? static_cast<char>(e.text - 'A' + 'a') : e.text;
      for (const PrefixKey& p : kPrefixKeys) {
        auto at = c ? p.keys.find(c) : std::string_view::npos;
        if (at == std::string_view::npos) continue;
        if (p.kind == Kind::kPlaceCall) {  // the caller's number and category are typed first
          mode_ = Mode::kNumber;
          number_.clear();
          category_.clear();
          return {};
        }
        if (p.kind != Kind::kKey) return {command(p.kind)};
        return {command(Kind::kKey, p.keys.size() > 1 ? KeyEvent{kFunctionKeys[at]} : p.key)};
      }
      // Anything else leaves the panel, and goes nowhere: it was meant for the panel.
      return {notice(key_name(e) + " is not a panel key, nothing was sent; Ctrl+] shows the panel's keys")};
    }

    case Mode::kDialPrefix: {
      if (e.key == keys::kEsc) dial_prefix_.clear();
      if (e.key == keys::kEsc || e.key == keys::kEnter || e.key == keys::kKeypadEnter) {
        mode_ = Mode::kKeys;
        PanelCommand set = command(Kind::kSetDialPrefix);
        set.number = dial_prefix_;
        return {set};
      }
      if (e.key == keys::kBackspace && !dial_prefix_.empty()) dial_prefix_.pop_back();
      if (e.text >= '0' && e.text <= '9' && dial_prefix_.size() < kDialPrefixDigits)
        dial_prefix_.push_back(e.text);
      return {};
    }

    case Mode::kNumber:
    case Mode::kCategory: {
      std::string& field = mode_ == Mode::kNumber ? number_ : category_;
      const std::size_t max = mode_ == Mode::kNumber ? kNumberDigits : 1;
      number_short_ = false;
      if (e.key == keys::kEsc) {
        mode_ = Mode::kKeys;
      } else if (e.key == keys::kBackspace) {
        if (!field.empty()) field.pop_back();
      } else if (e.key == keys::kEnter || e.key == keys::kKeypadEnter) {
        if (mode_ == Mode::kNumber) {
          if (number_.size() == kNumberDigits)
            mode_ = Mode::kCategory;
          else
            number_short_ = true;
        } else {
          mode_ = Mode::kKeys;
          PanelCommand call = command(Kind::kPlaceCall);
          call.number = number_;
          call.category = category_.empty() ? 1 : category_[0] - '0';
          return {call};
        }
      } else if (e.text >= '0' && e.text <= '9' && field.size() < max) {
        field.push_back(e.text);
      }
      return {};
    }
  }
  return {};
}

void PanelInput::ask_dial_prefix() {
  mode_ = Mode::kDialPrefix;
  dial_prefix_.clear();
}

std::string PanelInput::prompt_row() const {
  switch (mode_) {
    case Mode::kKeys: {
      std::string row = " Ctrl+] then: ";
      std::string_view gap;
      for (const PrefixKey& p : kPrefixKeys) {
        if (p.hint.empty()) continue;
        row.append(gap).append(p.label.substr(0, 1)).append(" ").append(p.hint);
        gap = "  ";
      }
      return fit(row);
    }
    case Mode::kPrefix: {
      std::string row;
      for (const PrefixKey& p : kPrefixKeys) row.append(" ").append(p.label);
      return fit(row);
    }
    case Mode::kNumber:
      return fit(" Incoming call from: " + number_ + "_   " +
                 (number_short_ ? "A number has 7 digits: " + std::to_string(kNumberDigits - number_.size()) +
                                      " more, or Esc"
                                : "(7 digits, Enter, Esc cancels)"));
    case Mode::kCategory:
      return fit(" Call from " + number_ + ", caller category: " + category_ + "_   (0-9, Enter: 1)");
    case Mode::kDialPrefix:
      return fit(" A second dial tone after the prefix: " + dial_prefix_ +
                 "_   (1 or 2 digits, Enter; none skips)");
  }
  return fit("");
}

std::string logged_notice(std::span<const std::uint8_t, kLogEntrySize> entry) {
  auto trimmed = [](std::string_view v) {
    std::size_t first = v.find_first_not_of(' '), last = v.find_last_not_of(' ');
    return first == std::string_view::npos ? std::string() : cp437_to_utf8(v.substr(first, last - first + 1));
  };
  std::string_view bytes(reinterpret_cast<const char*>(entry.data()), entry.size());
  namespace layout = records::log_file;
  std::string name = trimmed(bytes.substr(layout::kNameOffset, layout::kNameLength));
  return "ZIB logged " + trimmed(bytes.substr(layout::kNumberOffset, layout::kNumberLength)) +
         (name.empty() ? "" : " " + name);
}

std::string line_words(const LineView& line) {
  std::string words;
  switch (line.state) {
    case LineState::kIdle:
      words = "idle";
      break;
    case LineState::kRinging:
      words = "ringing " + std::to_string(line.rings);
      break;
    case LineState::kHandset:
      words = "your handset is off the hook";
      break;
    case LineState::kHeldByZib:
      words = "ZIB holds the line";
      break;
    case LineState::kDialling:
      words = "dialling " + line.dialled + "... (" + std::to_string(line.dialled.size()) +
              (line.dialled.size() == 1 ? " digit" : " digits") + " counted)";
      break;
  }
  if (!line.detail.empty()) words += ", " + line.detail;
  if (!line.caller.empty() && line.state != LineState::kIdle) words += ", caller " + line.caller;
  return words;
}

std::vector<std::string> panel_rows(const LineView& line, const PanelInput& input) {
  // Fixed columns, so nothing moves when the speaker starts or the handset is lifted: the speaker
  // at the end of the first row, the handset at the start of the second.
  constexpr std::size_t kSpeakerColumn = 63, kHandsetWidth = 19;
  std::string speaker = "off";
  if (line.speaker_on) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f Hz", line.speaker_hz);
    speaker = b;
  }
  std::string row0 = " Line: " + line_words(line);
  if (row0.size() > kSpeakerColumn - 1) row0.resize(kSpeakerColumn - 1);
  // The adapter beside the speaker, where the line's words leave room for it.
  const std::string adapter = "adapter " + line.adapter + "  ";
  if (row0.size() + 1 + adapter.size() <= kSpeakerColumn) {
    row0.resize(kSpeakerColumn - adapter.size(), ' ');
    row0 += adapter;
  }
  row0.resize(kSpeakerColumn, ' ');
  row0 += "Speaker: " + speaker;

  std::string row1 = " Handset: " + std::string(line.handset_off_hook ? "off hook" : "on hook");
  row1.resize(kHandsetWidth, ' ');
  row1 += "COM" + std::to_string(line.port) + ": ";
  if (line.modem_lines) {
    row1 += "MCR " + hex2(line.mcr) + " " + bit_names(line.mcr, kMcrBits) + "  MSR " + hex2(line.msr) + " " +
            bit_names(line.msr, kMsrBits);
  } else {
    row1 = left_right(row1 + (line.zib_installed ? "ZIB installed" : "ZIB not installed"),
                      "Dial result: " + outcome_name(line.dial_outcome, line.dial_prefix) + " ");
  }
  // A passing notice, else how to install ZIB where it is missing, else that the adapter hears
  // nothing of the line, else the panel's keys.
  std::string notice = line.notice;
  if (notice.empty() && !line.zib_installed)
    notice = "ZIB is not installed on this PC: type ZIB " + std::to_string(line.port) + " at the DOS prompt.";
  if (notice.empty() && line.adapter_hears_nothing)
    notice = "The adapter hears nothing: the line's tones are below its receiver's threshold.";
  const bool show_notice = !notice.empty() && input.mode() == PanelInput::Mode::kKeys;
  return {fit(row0), fit(row1), show_notice ? fit(" " + notice) : input.prompt_row()};
}

std::string render_panel(const std::vector<std::string>* previous, const std::vector<std::string>& rows,
                         int first_row) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (previous && i < previous->size() && (*previous)[i] == rows[i]) continue;
    out += "\x1b[" + std::to_string(first_row + static_cast<int>(i) + 1) + ";1H";
    // The status rows in black on cyan, the help row in black on white, apart from the PC's screen.
    out += i + 1 < rows.size() ? "\x1b[0;30;46m" : "\x1b[0;30;47m";
    out += rows[i];
    out += "\x1b[0m";
  }
  return out;
}

}  // namespace zib::app
