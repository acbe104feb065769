// The telephone panel: the rows below the PC's screen where the person at the terminal sees the
// line and acts as the rest of the telephone network.
//
// The panel is two pure pieces. LineView is a snapshot of the line, the port and the speaker,
// taken while the machine stands still, and panel_rows() turns it into the panel's text.
// PanelInput is the state machine of the panel's keys: every key the decoder reports goes through
// it, and it either passes the key on to the PC or turns it into a telephone command. Panel keys
// follow the prefix key Ctrl+], so every other key, whatever the desktop lets through, is the PC's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/terminal/keyboard.h"
#include "zib/records/formats.h"

namespace zib::app {

// Who has the line: nobody, the exchange ringing it, the telephone set's handset, ZIB through the
// adapter (holding a call, or seizing the line to dial), or a dial in progress.
enum class LineState { kIdle, kRinging, kHandset, kHeldByZib, kDialling };

// What the exchange does with a number dialled on the line, the choices of Ctrl+] D in their order.
// kSecondDialTone: a prefix of one or two digits (an exchange line's 0 or 9) gives a second dial
// tone, and the number dialled after it ring-back and an answer.
enum class DialOutcome { kAnswer, kBusy, kNoAnswer, kSecondDialTone };
inline constexpr int kDialOutcomes = 4;

struct LineView {
  LineState state = LineState::kIdle;
  int rings = 0;        // while ringing: rings so far
  std::string detail;   // what the exchange is doing: "dial tone", "busy tone"...
  std::string caller;   // the incoming caller's number, while a call is on
  std::string dialled;  // digits the exchange has counted on this dial
  bool handset_off_hook = false;
  bool zib_installed = true;  // a handler of ZIB's is on the port's interrupt
  bool modem_lines = false;   // the row of MCR and MSR bits in place of the words
  int port = 1;
  std::string adapter = "rs232";  // the adapter's name on the port
  // The adapter listens to tones on the line that stay below its receiver's threshold.
  bool adapter_hears_nothing = false;
  std::uint8_t mcr = 0, msr = 0;
  bool speaker_on = false;
  double speaker_hz = 0;
  DialOutcome dial_outcome = DialOutcome::kAnswer;
  std::string dial_prefix;  // for kSecondDialTone
  std::string notice;       // a passing message in place of the help row ("call refused: ...")
};

struct PanelCommand {
  enum class Kind {
    kKey,               // `key` goes to the PC's keyboard
    kPlaceCall,         // an incoming call from `number` with `category`
    kToggleHandset,     // lift or replace the telephone set's handset
    kCallerHangUp,      // the caller gives up or hangs up
    kNextDialOutcome,   // on to the next choice (the caller asks for the prefix of the fourth)
    kSetDialPrefix,     // the second dial tone after `number`; none typed: on to the first choice
    kScreenPicture,     // the PC's screen as a PNG file
    kToggleModemLines,  // the port's MCR and MSR bits on the panel, or not
    kNotice,            // `notice` on the bottom row: a key that does nothing, said in words
    kQuit,
  };
  Kind kind = Kind::kKey;
  KeyEvent key;
  std::string number;
  int category = 1;
  std::string notice;
};

// The keys that follow the prefix Ctrl+], one row each: what the row does, how the panel's rows show
// it and what --help says of it. A key is added here and nowhere else.
struct PrefixKey {
  std::string_view keys;   // the characters after the prefix, in lower case
  std::string_view label;  // on the prefix row, the key first: "C call"
  std::string_view hint;   // on the help row before the prefix ("" where it is not shown there)
  std::string_view help;   // for --help
  PanelCommand::Kind kind;
  KeyEvent key;  // what the PC gets for a kKey row of one key
};
std::span<const PrefixKey> prefix_keys();

class PanelInput {
 public:
  static constexpr PcKey kPrefixKey = key_of(']');  // with Ctrl
  // The network's numbers are seven digits: a call from the panel carries exactly that many.
  static constexpr int kNumberDigits = 7;
  static constexpr std::size_t kDialPrefixDigits = 2;

  enum class Mode { kKeys, kPrefix, kNumber, kCategory, kDialPrefix };

  // One decoded key: what it asks for, if anything.
  std::vector<PanelCommand> handle(const KeyEvent& e);
  // The next keys type the prefix of the second dial tone, for a kSetDialPrefix.
  void ask_dial_prefix();

  Mode mode() const { return mode_; }
  // The bottom row: the help line, or the field being typed.
  std::string prompt_row() const;

 private:
  Mode mode_ = Mode::kKeys;
  std::string number_;
  std::string category_;
  std::string dial_prefix_;
  bool number_short_ = false;  // Enter came before the seventh digit
};

inline constexpr int kPanelRows = 3;

// What ZIB logged for a call, from its 68-byte log entry (the number in bytes 20 to 26, the name
// in 28 to 67), as the panel tells it: "ZIB logged 2334567 Alice Example", "ZIB logged Unknown".
inline constexpr std::size_t kLogEntrySize = records::log_file::kEntrySize;
std::string logged_notice(std::span<const std::uint8_t, kLogEntrySize> entry);

// The words for the line's state, as the panel's first row shows them.
std::string line_words(const LineView& line);

// The panel's rows, each exactly 80 characters, the fields of the first row at fixed columns.
std::vector<std::string> panel_rows(const LineView& line, const PanelInput& input);

// The bytes that draw the panel rows that changed, starting at terminal row `first_row` (0-based).
std::string render_panel(const std::vector<std::string>* previous, const std::vector<std::string>& rows,
                         int first_row);

}  // namespace zib::app
