// LineEditor: the one-line text input of every field of the window (the dial number, the log's
// name text and search text, the phone book's fields and search).
//
// Characters go into the caller's buffer from its first byte as they are typed; the editor never
// clears the buffer, so a caller that wants a blank one fills it with spaces first. Esc is only
// the key code 011Bh: any other key whose character is 1Bh, like every control character, is
// stored as typed. Keys without a character (cursor and function keys, Alt combinations) are
// ignored, and so are characters beyond the capacity and Backspace on an empty field.
//
// The editing is a pure step per key (LineEditor::key), so that it can be checked on key
// sequences alone; run_line_editor is the shell that reads the keys through INT 16h and draws
// the field straight into video memory. It runs inside the window, with interrupts enabled, and
// waits for each key as the key loop does (next_key): a call that comes while the field is typed
// is logged then, and nothing else of the window is drawn until the field ends. The text typed so
// far survives in its buffer, work_buffer included, which the call-record task gives back as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/window/screen.h"

namespace zib::window {

// The edit cursor: a small diamond in the Menu colour where the next character goes.
inline constexpr std::uint8_t kEditCursor = 0x04;

class LineEditor {
 public:
  enum class Result : std::uint8_t { editing, cancelled, accepted };

  // The capacity is the buffer's size.
  explicit LineEditor(std::span<std::uint8_t> buffer) : buffer_(buffer) {}
  explicit LineEditor(std::span<char> buffer)
      : buffer_(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()) {}

  // One key code as INT 16h AH=00h returns it (scan code high, character low).
  Result key(std::uint16_t code);

  std::size_t length() const { return length_; }
  std::uint8_t at(std::size_t i) const { return buffer_[i]; }
  std::size_t capacity() const { return buffer_.size(); }

 private:
  std::span<std::uint8_t> buffer_;
  std::size_t length_ = 0;
};

// Edits `buffer` in the field whose first cell is at character offset `field` of the text page, in
// the attribute given: blanks the field, shows the edit cursor and reads keys until Enter or Esc.
// Returns the length typed (0 to the capacity) on Enter, nothing on Esc. The typed text stays on
// the screen; the edit cursor is removed.
std::optional<std::size_t> run_line_editor(pc::Cpu& cpu, core::ResidentState& state, LineEditor editor,
                                           std::uint16_t field, std::uint8_t attribute);

}  // namespace zib::window
