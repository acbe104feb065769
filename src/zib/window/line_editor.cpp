#include "zib/window/line_editor.h"

namespace zib::window {

namespace {

void put_cell(pc::Cpu& cpu, const core::ResidentState& state, std::size_t offset, std::uint8_t ch,
              std::uint8_t attribute) {
  fill_cells(cpu, state, static_cast<std::uint16_t>(offset), ch, attribute, 1);
}

}  // namespace

LineEditor::Result LineEditor::key(std::uint16_t code) {
  if (code == key::kEsc) return Result::cancelled;
  auto ch = static_cast<std::uint8_t>(code & 0xFF);
  if (ch == 0) return Result::editing;
  if (ch == key::kEnterChar) return Result::accepted;
  if (ch == key::kBackspaceChar) {
    if (length_ == 0) return Result::editing;
    // Length 3 becomes 2 and byte 2 a space, so bytes past the length stay blank if they began so.
    buffer_[--length_] = ' ';
    return Result::editing;
  }
  if (length_ == buffer_.size()) return Result::editing;
  buffer_[length_++] = ch;
  return Result::editing;
}

std::optional<std::size_t> run_line_editor(pc::Cpu& cpu, core::ResidentState& state, LineEditor editor,
                                           std::uint16_t field, std::uint8_t attribute) {
  auto cell = [field](std::size_t i) { return field + 2 * i; };
  for (std::size_t i = 0; i < editor.capacity(); ++i) put_cell(cpu, state, cell(i), ' ', attribute);
  for (;;) {
    put_cell(cpu, state, cell(editor.length()), kEditCursor, state.settings.colour_menu);
    std::size_t before = editor.length();
    auto result = editor.key(next_key(cpu, state));
    if (result != LineEditor::Result::editing) {
      put_cell(cpu, state, cell(editor.length()), ' ', attribute);
      if (result == LineEditor::Result::cancelled) return std::nullopt;
      return editor.length();
    }
    // A character stored goes into the cell the cursor stood on. Backspace blanks that cell, and
    // the cursor moves back onto the removed character's cell.
    if (editor.length() > before)
      put_cell(cpu, state, cell(before), editor.at(before), attribute);
    else if (editor.length() < before)
      put_cell(cpu, state, cell(before), ' ', attribute);
  }
}

}  // namespace zib::window
