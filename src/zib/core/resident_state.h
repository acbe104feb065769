// ZIB's one resident state block: every variable, buffer, text and table the resident part shares
// between its interrupt handlers, with the defaults it starts from.
//
// The block is plain data: no pointers into the machine, no host handles. The machine is reached
// through the addresses it holds (ports, segments, the InDOS far pointer), so a test can copy,
// compare and reset it. Each variable's comment names the routine family that owns it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "pc/memory.h"
#include "zib/core/book_layout.h"
#include "zib/core/dial_key_scancodes.h"
#include "zib/core/dial_timing.h"
#include "zib/core/dialtone_weights.h"
#include "zib/core/line_timing.h"
#include "zib/core/mf_reference.h"
#include "zib/core/platform.h"
#include "zib/core/state_values.h"

namespace zib::core {

// The 8-byte settings block; config.zib holds exactly these bytes in this order.
struct Settings {
  std::uint8_t colour_text = 0x1F;    // field contents, edited text, ON/OFF values
  std::uint8_t colour_menu = 0x1E;    // labels, messages, the edit cursor block
  std::uint8_t colour_cursor = 0x30;  // the highlighted bar
  std::uint8_t colour_border = 0x1F;  // window background and frame lines
  std::uint8_t colour_help = 0x1F;    // the help line
  std::uint8_t option_flags = 0x0F;   // bit 0 Sound, 1 Filter, 2 Show Wind., 3 Autolift
  std::uint8_t redial_setting = 1;    // Retr. Dial: redial attempts
  std::uint8_t ring_setting = 2;      // Ring count: rings before automatic seizure

  static constexpr std::size_t kSize = 8;
  std::uint8_t& byte(std::size_t i) { return (&colour_text)[i]; }
  std::uint8_t byte(std::size_t i) const { return (&colour_text)[i]; }
};
static_assert(sizeof(Settings) == Settings::kSize);

namespace option {
inline constexpr std::uint8_t kSound = 0x01;
inline constexpr std::uint8_t kFilter = 0x02;
inline constexpr std::uint8_t kShowWindow = 0x04;
inline constexpr std::uint8_t kAutolift = 0x08;
}  // namespace option

// Copies a text into a fixed array at compile time (texts are stored without a terminator unless
// the text itself carries its "$").
template <std::size_t N>
constexpr std::array<char, N> text(std::string_view chars) {
  std::array<char, N> a{};
  for (std::size_t i = 0; i < N && i < chars.size(); ++i) a[i] = chars[i];
  return a;
}

// A "$"-terminated text of the resident block: the window's screen writer stops at the "$". The
// size is given so that the field's declared width is checked against the text at compile time.
template <std::size_t N, std::size_t M>
constexpr std::array<char, N> dollar_text(const char (&chars)[M]) {
  static_assert(N == M, "a $-terminated text takes its characters plus the $");
  std::array<char, N> a{};
  for (std::size_t i = 0; i + 1 < M; ++i) a[i] = chars[i];
  a[N - 1] = '$';
  return a;
}

struct ResidentState {
  // --- Line, hardware and platform
  std::uint8_t multitasker_active = 0;                // set by the multiplex hook; brackets a reception
  std::uint16_t mcr_port = 0;                         // UART modem control register (base + 4)
  std::uint16_t msr_port = 0;                         // UART modem status register (base + 6)
  std::uint8_t ring_gap_ticks = line::kRingGapTicks;  // ticks before the current ring burst is forgotten
  std::uint16_t ring_edge_count = 0;                  // modem-status events in the current ring burst
  std::uint8_t autolift_countdown = line::kFirstAutoliftCountdown;  // events left before automatic seizure
  std::uint16_t line_hold_ticks = line::kLineHoldTicks;  // ticks left before a held line is released
  std::uint8_t line_held = 0;       // 1 while the line is held: the DTR bit of every MCR write
  std::uint8_t number_pending = 0;  // a received number waits in the queue for the call record
  // Requested by the hotkey or the call-record task, open while the window runs.
  WindowState window_state = WindowState::closed;
  DialState dial_state = DialState::idle;             // the pulse dialer's phase; idle but while a dial runs
  pc::FarPtr indos_ptr{};                             // the DOS InDOS flag
  std::uint8_t dcd_hold_ticks = line::kDcdHoldTicks;  // held ticks with DCD high left before release
  std::uint16_t psp_segment = 0;                      // the program's PSP, which holds the four file paths
  std::uint8_t timer_out_port = 0;                    // 61h (AT) or 62h (XT): bit 5 is PIT channel 2's output
  std::uint16_t video_segment = video::kColourSegment;  // kMonoSegment on a monochrome adapter

  // --- Buffers and texts
  // The log stamp's months, three letters each.
  std::array<char, 36> month_names = text<36>("JanFebMarAprMayJunJulAugSepOctNovDec");

  // log_entry, work_buffer and number_buffer overlap in one fixed storage: log_entry begins 20
  // bytes before work_buffer, and number_buffer follows work_buffer directly.
  static constexpr std::size_t kLogEntrySize = 68;
  static constexpr std::size_t kWorkBufferOffset = 20;
  static constexpr std::size_t kBufferSize = 50;
  static constexpr std::size_t kNumberBufferOffset = kWorkBufferOffset + kBufferSize;
  std::array<std::uint8_t, kNumberBufferOffset + kBufferSize> buffers = initial_buffers();

  std::span<std::uint8_t, kLogEntrySize> log_entry() {
    return std::span(buffers).subspan<0, kLogEntrySize>();
  }
  std::span<std::uint8_t, kBufferSize> work_buffer() {
    return std::span(buffers).subspan<kWorkBufferOffset, kBufferSize>();
  }
  std::span<std::uint8_t, kBufferSize> number_buffer() {
    return std::span(buffers).subspan<kNumberBufferOffset, kBufferSize>();
  }

  // The number of a call whose reception failed, in the queue and the log.
  std::array<char, 8> failure_text = text<8>("Unknown ");
  std::array<char, 20> dial_string{};  // the dial field's number, ended by the first space
  // The dialer's own copy of the number, taken by the starter together with the state change, so
  // that a new entry in the dial field never mixes into a dial in progress.
  std::array<char, 20> dial_number{};
  std::uint16_t dial_cursor = 0;  // position of the character being dialled in dial_number

  // --- Tables, with the values the modules that own them give.
  // The MF detector's symbol for each pair of bins, at 5 x higher + lower.
  std::array<char, 30> mf_digit_map = text<30>("?????1????23???456??7890???CD?");
  // The detector's row per sample: ten times sine and cosine of each tone.
  std::array<std::array<std::int8_t, 12>, 40> mf_reference_table = line::kMfReferenceTable;
  // The detector's 12 sums of the frame; its bins after the pick.
  std::array<std::int8_t, 12> mf_accumulators{};
  // The number receiver's symbols of this attempt, in the order received.
  std::array<std::uint8_t, 20> symbol_buffer{};
  std::uint8_t symbol_count = 0;  // symbols the latest attempt stored: the rest of the buffer is stale
  // The dial-tone detector's two weights per sample.
  std::array<dialer::WeightPair, 20> dialtone_weights = dialer::kDialtoneWeights;
  // The held line's warble: its notes' channel-2 divisors (684 Hz, 746 Hz), then 0.
  std::array<std::uint16_t, 3> warble_table{1744, 1600, 0};
  std::uint16_t warble_next = 0;  // index of the next warble_table entry
  // The keys the dial field lets through while a number is typed.
  std::array<std::uint8_t, 24> dial_key_scancodes = window::kDialKeyScancodes;

  // --- Dialer counters
  std::uint8_t pulses_left = 0;       // pulses still to come of the digit being dialled
  std::uint8_t dial_delay_ticks = 0;  // ticks of the current pause left before the dialer's next step
  // The half of a pulse last made: 1 the loop made, -1 broken.
  std::int8_t pulse_phase = dialer::kFirstPulsePhase;
  // One more than the attempts left: each attempt's preparation counts it down, and at 0 the dial ends.
  std::uint8_t redial_count = 0;
  // Listening ticks left in the dial-tone wait or the watch.
  std::uint16_t dial_timeout_ticks = dialer::kToneWaitTicks;
  // 20 less the tone ticks in a row: 0 is steady tone, a burst's end measures it.
  std::uint8_t tone_ticks = dialer::kNoBurst;
  // The last burst recorded for the busy rule, as tone_ticks measured it (0: none).
  std::uint8_t last_burst = 0;

  // --- Alert
  // Counted down every held tick: bit 5 picks bursts into the line or the warble.
  std::uint8_t alert_phase = 0;
  // Counted up by every hold that ends by its time-out (it wraps): a window opened by a call that
  // no one has answered at the PC closes when it changes.
  std::uint8_t hold_timeouts = 0;

  // --- Received numbers waiting for the call-record task, oldest first (core/number_queue.h), so
  // that a call that comes while the previous number is still pending is not lost.
  static constexpr std::size_t kNumberQueueSize = 32;
  static constexpr std::size_t kQueuedNumberSize = 8;  // the number and its space, or "Unknown "
  // The slots, taken in turn from number_queue_first on.
  std::array<std::array<std::uint8_t, kQueuedNumberSize>, kNumberQueueSize> number_queue{};
  std::uint8_t number_queue_first = 0;  // slot of the oldest waiting number
  std::uint8_t number_queue_count = 0;  // numbers waiting
  std::uint16_t numbers_refused = 0;    // numbers that found the queue full, not yet in the log's count
  // The number receiver's own result: never number_buffer, which holds the window's parked
  // work_buffer while the call-record task runs, and a reception can finish inside that task.
  std::array<std::uint8_t, kBufferSize> received_number{};
  std::uint8_t record_task_running = 0;  // 1 from the start of the call-record task to its end
  // 1 once the call-record task has added to the log since the window last took the log's size:
  // the open window then brings its view up to date.
  std::uint8_t log_appended = 0;

  // --- Window
  // 0 while a window a call opened has read no key: it closes when the hold times out.
  std::uint8_t window_by_hotkey = 0;
  // 1 while the dial field is typed: the keyboard hook throws away other keys.
  std::uint8_t digit_filter_active = 0;
  FocusPane focus_pane = kFirstFocus;  // the pane that has the keyboard, kept from one opening to the next
  std::uint16_t bar_first = pane_bar(kFirstFocus).first;  // the bar's first position in the focused pane
  std::uint16_t bar_last = pane_bar(kFirstFocus).last;    // the bar's last position in the focused pane
  // The bar's position: the attribute byte of its first cell.
  std::uint16_t cursor_pos = pane_bar(kFirstFocus).cursor;
  std::uint8_t cursor_width = pane_bar(kFirstFocus).width;  // the bar's width in cells
  std::uint16_t log_last_bar = kNewestLogBar;  // the bar position of the log pane's last row with an entry
  ScreenFileOp screen_file_op = ScreenFileOp::none;  // the DOS function the screen save applies to tempor.tmp
  std::uint16_t screen_saved_bytes = 0;  // bytes of tempor.tmp this opening wrote; only they come back
  // The book while the window holds it open (0: not open); the call-record task borrows it.
  std::uint16_t notebook_handle = 0;
  // The log while the window holds it open (0: not open); the call-record task borrows it.
  std::uint16_t log_handle = 0;
  std::uint32_t log_view_pos = 0;   // file offset of the entry on the log pane's first row
  std::uint32_t log_view_last = 0;  // where the log's last page starts: the view goes no further
  // The record the book pane shows, by the file offset of its PHONE field.
  std::uint32_t record_pos = records::book::kFirstRecordPos;
  std::uint32_t last_record_pos = 0;  // the book's last whole record, from its size (0: none)
  // The record of a caller found while the window holds the book open, for the window to take
  // into record_pos at its next redraw (0 = none). The call-record task may run between any two DOS
  // calls of a window operation, so it never moves record_pos under one: a field write after a key
  // wait lands in the record that was being edited.
  std::uint32_t caller_record_pos = 0;
  // The record position the phone-book pane was last drawn from: a field edit writes into the
  // record on the screen, whatever record_pos has become while the user typed.
  std::uint32_t drawn_record_pos = 322;
  std::uint8_t saved_video_mode = 0;     // the video mode the window found, set again as it closes
  std::uint8_t saved_video_page = 0;     // the display page the window found
  std::uint16_t saved_cursor_pos = 0;    // the cursor's position the window found
  std::uint16_t saved_cursor_shape = 0;  // the cursor's shape the window found
  std::uint8_t search_len = 0;           // the characters of search_text in use; 0 before the first search
  std::array<char, 20> search_text{};    // the last text searched for, kept for Shift+F7
  std::uint32_t search_pos = 0;  // where the last search stopped: a log entry's offset or a record position
  // 1 while search_pos is where a log search stopped (an entry offset); the phone-book search
  // leaves a record position there, from which Shift+F7 in the log does not continue.
  std::uint8_t search_in_log = 0;
  // The cells (character, attribute) under a message of the search row that stays only until the
  // next key ("Not added", "Cannot dial"), put back at that key; none shown while message_cells is 0.
  // The message takes the search text's 20 cells, so no piece of a text there runs on behind it.
  static constexpr std::size_t kMessageCells = 20;
  std::array<std::uint8_t, 2 * kMessageCells> message_under{};
  std::uint8_t message_cells = 0;  // cells the passing message covers; 0 while none is shown

  // --- The far-pointer cells in which each hook keeps the handler it replaced
  pc::FarPtr prev_timer{};      // INT 08h
  pc::FarPtr prev_keyboard{};   // INT 09h
  pc::FarPtr prev_idle{};       // INT 28h
  pc::FarPtr prev_multiplex{};  // INT 2Fh
  pc::FarPtr prev_serial{};     // the serial port's vector, 0Bh or 0Ch

  // --- The DOS transfer area: kDosBufferSize bytes of ZIB's own resident paragraphs (see
  // resident_image.h) that every DOS read and write of the resident part goes through: the bytes
  // are copied in immediately before the call and out immediately after it (records/dos.h).
  // Set by the installer.
  static constexpr std::size_t kDosBufferSize = 256;
  pc::FarPtr dos_buffer{};  // the area's address

  // --- Log entries that DOS could not take (no free handle, disk full), oldest first; each is
  // written before any later one at the call-record task's next run.
  static constexpr std::size_t kUnwrittenCapacity = 8;
  // The kept entries.
  std::array<std::array<std::uint8_t, kLogEntrySize>, kUnwrittenCapacity> unwritten_entries{};
  std::uint8_t unwritten_count = 0;  // how many entries are kept
  // Calls lost while the keep was full, counted until a count entry for them is in the log.
  std::uint16_t unkept_count = 0;
  std::uint16_t unwritten_retry_tick = 0;  // low word of the BIOS tick count at the last attempt

  // --- Window texts, drawn straight into video memory up to their "$"
  std::array<char, 6> text_version = dollar_text<6>("v0.04");  // the frame's top line
  // The book pane's labels, rows 1 to 6.
  std::array<char, 8> text_phone = dollar_text<8>("Phone :");
  std::array<char, 8> text_name = dollar_text<8>("Name  :");
  std::array<char, 8> text_date = dollar_text<8>("Date  :");
  std::array<char, 8> text_descr = dollar_text<8>("Descr.:");
  std::array<char, 8> text_addr = dollar_text<8>("Addr. :");
  std::array<char, 8> text_voice = dollar_text<8>("Voice :");
  // The help line's start, for every pane.
  std::array<char, 21> text_reset_select = dollar_text<21>("F10-Reset TAB-Select");
  // Where a pane's file cannot be opened.
  std::array<char, 15> text_file_not_found = dollar_text<15>("File not found");
  std::array<char, 8> text_number = dollar_text<8>("Number:");              // the dial field's label
  std::array<char, 15> text_edit_dial = dollar_text<15>("F4-Edit & Dial");  // the dial pane's keys
  // The book pane's keys, over the end of text_log_help.
  std::array<char, 17> text_add_next = dollar_text<17>("Add PgUp/Dn-Next");
  // The log pane's keys, and the start of the book pane's.
  std::array<char, 46> text_log_help = dollar_text<46>("F3-Dial F4-Edit F7-Search <INS>-Write to Book");
  std::array<char, 15> text_change = dollar_text<15>("PgUp/Dn-Change");  // the options pane's keys
  // The options pane's labels, rows 1 to 6.
  std::array<char, 12> text_sound = dollar_text<12>("Sound     :");
  std::array<char, 12> text_filter = dollar_text<12>("Filter    :");
  std::array<char, 12> text_show_window = dollar_text<12>("Show Wind.:");
  std::array<char, 12> text_autolift = dollar_text<12>("Autolift  :");
  std::array<char, 12> text_redial = dollar_text<12>("Retr. Dial:");
  std::array<char, 12> text_ring_count = dollar_text<12>("Ring count:");
  std::array<char, 4> text_on = dollar_text<4>(" ON");                      // an option switched on
  std::array<char, 4> text_off = dollar_text<4>("OFF");                     // an option switched off
  std::array<char, 15> text_not_found = dollar_text<15>("Could not find");  // a search that found nothing
  std::array<char, 8> text_search = dollar_text<8>("Search:");              // the search prompt
  // A number or record the book could not take.
  std::array<char, 10> text_not_added = dollar_text<10>("Not added");
  // A logged number that is not seven digits.
  std::array<char, 12> text_cannot_dial = dollar_text<12>("Cannot dial");
  // The shown Retr. Dial and Ring count values: the count ORed with 30h, then "$".
  std::array<char, 2> redial_digit = shown_count(Settings{}.redial_setting);
  std::array<char, 2> ring_digit = shown_count(Settings{}.ring_setting);

  // --- Settings (config.zib)
  Settings settings{};  // the colours and options, byte for byte as config.zib holds them

 private:
  static constexpr std::array<char, 2> shown_count(std::uint8_t count) {
    return {static_cast<char>(count | 0x30), '$'};
  }
  static constexpr std::array<std::uint8_t, kNumberBufferOffset + kBufferSize> initial_buffers() {
    std::array<std::uint8_t, kNumberBufferOffset + kBufferSize> b{};
    constexpr std::string_view stamp = " 00-----00 00:00:00 ";
    for (std::size_t i = 0; i < stamp.size(); ++i) b[i] = static_cast<std::uint8_t>(stamp[i]);
    for (std::size_t i = 0; i < kBufferSize; ++i) b[kWorkBufferOffset + i] = ' ';
    return b;
  }
};

// The installer places the block in ZIB's own paragraphs of simulated memory (see resident_image.h),
// so it must be plain bytes that can live there.
static_assert(std::is_standard_layout_v<ResidentState>);
static_assert(std::is_trivially_copyable_v<ResidentState>);
static_assert(std::is_trivially_destructible_v<ResidentState>);
// A named state is the byte it names: one byte wide, byte-aligned, with the block's default value,
// so the block holds the same bytes at the same places as with plain bytes.
template <class State>
constexpr bool is_state_byte(State value, std::uint8_t byte) {
  return sizeof(State) == 1 && alignof(State) == 1 && static_cast<std::uint8_t>(value) == byte;
}
static_assert(is_state_byte(ResidentState{}.window_state, 0) &&
              is_state_byte(ResidentState{}.dial_state, 0) && is_state_byte(ResidentState{}.focus_pane, 3) &&
              is_state_byte(ResidentState{}.screen_file_op, 0));
static_assert(is_state_byte(ScreenFileOp::write, 0x40) && is_state_byte(ScreenFileOp::read, 0x3F));

}  // namespace zib::core
