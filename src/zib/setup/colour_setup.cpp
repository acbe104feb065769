#include "zib/setup/colour_setup.h"

#include <array>
#include <cstddef>
#include <span>

#include "zib/core/blink_off.h"
#include "zib/records/config_file.h"
#include "zib/records/dos.h"
#include "zib/window/bios.h"
#include "zib/window/book_pane.h"
#include "zib/window/layout.h"
#include "zib/window/log_pane.h"
#include "zib/window/options_pane.h"

namespace zib::setup {

namespace {

using core::dollar_text;
namespace screen = window::screen;
namespace key = window::key;
namespace frame = window::frame;
namespace box = window::frame::box;
namespace book_pane = window::book_pane;
namespace log_pane = window::log_pane;
namespace options_pane = window::options_pane;
using screen::kColumns;

// --- What is edited: the item number is the Settings byte, and the name the panel shows.
struct Item {
  std::size_t settings_byte;
  std::array<char, 9> name;  // "$"-terminated
};
inline constexpr std::array<Item, kItems> kItemTable{{
    {offsetof(core::Settings, colour_text), core::text<9>(" <Text>$")},
    {offsetof(core::Settings, colour_menu), core::text<9>(" <Menu>$")},
    {offsetof(core::Settings, colour_cursor), core::text<9>("<Cursor>$")},
    {offsetof(core::Settings, colour_border), core::text<9>("<Border>$")},
    {offsetof(core::Settings, colour_help), core::text<9>(" <Help>$")},
}};
static_assert([] {
  for (std::size_t i = 0; i < kItemTable.size(); ++i)
    if (kItemTable[i].settings_byte != i) return false;
  return true;
}());

// --- Keys
void next_item(ColourSetup& setup, core::Settings&) {
  setup.setup_item = static_cast<std::uint8_t>((setup.setup_item + 1) % kItems);
}
static_assert(static_cast<std::uint8_t>(~kForeground) == kBackground);
void swap_nibble(ColourSetup& setup, core::Settings&) {
  setup.setup_background = static_cast<std::uint8_t>(~setup.setup_background);
}
// The selected nibble steps by one and wraps within 0 to 15; the other nibble stays.
void step_colour(ColourSetup& setup, core::Settings& colours, std::uint8_t step) {
  std::uint8_t& c = colours.byte(kItemTable[setup.setup_item].settings_byte);
  if (setup.setup_background == kForeground)
    c = static_cast<std::uint8_t>((c & 0xF0) | ((c + step) & 0x0F));
  else
    c = static_cast<std::uint8_t>(((c + (step << 4)) & 0xF0) | (c & 0x0F));
}
void colour_down(ColourSetup& setup, core::Settings& colours) {
  step_colour(setup, colours, 0x0F);  // -1 in four bits
}
void colour_up(ColourSetup& setup, core::Settings& colours) {
  step_colour(setup, colours, 0x01);
}

struct KeyEntry {
  std::uint16_t code;
  void (*apply)(ColourSetup&, core::Settings&);
};
inline constexpr std::array<KeyEntry, 5> kSetupKeys{{
    {key::kTab, next_item},
    {key::kUp, swap_nibble},
    {key::kDown, swap_nibble},
    {key::kLeft, colour_down},
    {key::kRight, colour_up},
}};

// Where the preview differs from the window it shows.
namespace preview {
inline constexpr int kClearedRows = 24;                        // rows 0 to 23 cleared, the frame's included
inline constexpr int kMissingLineRow = frame::kSearchLineRow;  // no line above the search row
inline constexpr int kVersionColumn = 62;                      // "v0.04" at column 62
inline constexpr int kValueRows = 6;  // "OFF" on all six option rows, the counts' rows too
inline constexpr int kBarRow = 10;    // the bar's sample on the third log row
}  // namespace preview

namespace glyph {
inline constexpr std::uint8_t kDoubleLine = 0xCD, kDoubleBar = 0xBA;
inline constexpr std::uint8_t kDoubleTopLeft = 0xC9, kDoubleTopRight = 0xBB;
inline constexpr std::uint8_t kDoubleBottomLeft = 0xC8, kDoubleBottomRight = 0xBC;
inline constexpr std::uint8_t kArrowDown = 0x19, kArrowUp = 0x18;
inline constexpr std::uint8_t kForegroundSwatch = 0x08, kBackgroundSwatch = 0x07;
}  // namespace glyph

inline constexpr std::uint8_t kPanelColour = 0x07;  // light grey on black, whatever the colours
inline constexpr std::uint8_t kOnLightGrey = 0x70;  // the foreground swatch: colour i on light grey
inline constexpr std::uint8_t kBrightWhite = 0x0F;  // the background swatch: bright white on colour i

// The setup's own texts ("$"-terminated, like the window's).
inline constexpr auto kSample = dollar_text<48>("Normal Text Normal Text Normal Text Normal Text");
inline constexpr auto kCursorSample = dollar_text<48>("Cursor Text Cursor Text Cursor Text Cursor Text");
inline constexpr auto kTitle = dollar_text<12>("Color setup");
inline constexpr auto kItemLabel = dollar_text<10>("Item    :");
inline constexpr auto kTabHelp = dollar_text<19>("<TAB> -Change item");
inline constexpr auto kArrowHelp = dollar_text<20>("<\x18\x19\x1A\x1B>-Change color");
inline constexpr auto kEscHelp = dollar_text<21>("<ESC> -Save and exit");
inline constexpr auto kGround = dollar_text<10>("F.Ground:");
inline constexpr auto kBackgroundMark = dollar_text<3>("B.");
inline constexpr auto kSelectedRow = dollar_text<2>("<");

// The panel's frame and the places of what it shows.
inline constexpr int kPanelTop = 4, kPanelBottom = 14, kPanelLeft = 40, kPanelRight = 69;
inline constexpr int kSwatchColumn = 51;  // colour 0 of both swatches; the markers stand above and below
inline constexpr int kForegroundRow = 8, kBackgroundRow = 9;
inline constexpr int kForegroundMarkerRow = kForegroundRow - 1, kBackgroundMarkerRow = kBackgroundRow + 1;
inline constexpr int kSelectedColumn = kSwatchColumn + 16;
static_assert(kSelectedColumn < kPanelRight, "the \"<\" stands inside the panel");

// Cells of the page from row, col on: a run along the row, one cell, a run down the column, a text.
class Painter {
 public:
  Painter(pc::Cpu& cpu, const core::ResidentState& state) : cpu_(cpu), state_(state) {}

  void row_run(int row, int first, int last, std::uint8_t ch, std::uint8_t attr) {
    window::fill_cells(cpu_, state_, screen::char_at(row, first), ch, attr,
                       static_cast<std::uint16_t>(last - first + 1));
  }
  void cell(int row, int col, std::uint8_t ch, std::uint8_t attr) { row_run(row, col, col, ch, attr); }
  void column_run(int col, int first, int last, std::uint8_t ch, std::uint8_t attr) {
    for (int row = first; row <= last; ++row) cell(row, col, ch, attr);
  }
  void text(std::span<const char> t, int row, int col, std::uint8_t attr) {
    window::put_text(cpu_, state_, t, screen::char_at(row, col), attr, static_cast<std::uint16_t>(t.size()));
  }

 private:
  pc::Cpu& cpu_;
  const core::ResidentState& state_;
};

// Mode 3 clears the screen, shows the cursor and turns blinking back on; a monochrome adapter's
// BIOS gives its own text mode instead.
void text_mode_again(pc::Cpu& cpu) {
  window::bios::set_mode(cpu, core::video_mode::kColourText80);
}

}  // namespace

SetupStep setup_key(ColourSetup& setup, core::Settings& colours, std::uint16_t key_code) {
  if ((key_code & 0xFF) == key::kEscCharacter) return SetupStep::leave;
  for (const KeyEntry& k : kSetupKeys) {
    if (k.code != key_code) continue;
    k.apply(setup, colours);
    return SetupStep::redraw;
  }
  return SetupStep::ignored;
}

void draw_setup(pc::Cpu& cpu, const core::ResidentState& state, const ColourSetup& setup) {
  Painter page(cpu, state);
  const core::Settings& c = state.settings;

  // The window preview, in the colours being edited, at the window's own places (window::frame and
  // the panes) but where named in `preview`.
  // 1. Rows 0 to 23 cleared; row 24 is all frame.
  for (int row = 0; row < preview::kClearedRows; ++row)
    page.row_run(row, 0, kColumns - 1, window::kBlank, c.colour_border);
  // 2. The horizontal lines, up to column 78.
  for (int row : frame::kLineRows)
    if (row != preview::kMissingLineRow)
      page.row_run(row, 0, frame::kLineCells - 1, box::kHorizontal, c.colour_border);
  // 3. The sides, and the line between the phone book and the options. Where lines cross, the one
  //    drawn last stays: there are no junction characters.
  for (int row = 1; row < frame::kLastRow; ++row) {
    page.cell(row, 0, box::kVertical, c.colour_border);
    page.cell(row, frame::kLastColumn, box::kVertical, c.colour_border);
  }
  page.column_run(frame::kPaneDivider, 1, frame::kPaneDividerLastRow, box::kVertical, c.colour_border);
  // 4. Corners.
  page.cell(0, 0, box::kTopLeft, c.colour_border);
  page.cell(0, frame::kLastColumn, box::kTopRight, c.colour_border);
  page.cell(frame::kLastRow, 0, box::kBottomLeft, c.colour_border);
  page.cell(frame::kLastRow, frame::kLastColumn, box::kBottomRight, c.colour_border);
  // 5. Labels.
  page.text(state.text_version, 0, preview::kVersionColumn, c.colour_menu);
  for (std::size_t i = 0; i < book_pane::kShownFields.size(); ++i)
    page.text(state.*book_pane::kShownFields[i].label, book_pane::kFirstRow + static_cast<int>(i),
              book_pane::kLabelColumn, c.colour_menu);
  for (std::size_t i = 0; i < options_pane::kLabels.size(); ++i)
    page.text(state.*options_pane::kLabels[i], options_pane::kFirstRow + static_cast<int>(i),
              options_pane::kLabelColumn, c.colour_menu);
  page.text(state.text_number, frame::kNumberRow, frame::kNumberColumn, c.colour_menu);
  // 6. Values and sample text: the log's rows and the phone book's fields.
  for (int i = 0; i < preview::kValueRows; ++i)
    page.text(state.text_off, options_pane::kFirstRow + i, options_pane::kSwitchColumn, c.colour_text);
  for (int i = 0; i < log_pane::kRows; ++i)
    page.text(kSample, log_pane::kFirstRow + i, log_pane::kHeadColumn, c.colour_text);
  for (std::size_t i = 0; i < book_pane::kShownFields.size(); ++i)
    page.text(kSample, book_pane::kFirstRow + static_cast<int>(i), book_pane::kFieldColumn, c.colour_text);
  // 7. The bar.
  page.text(kCursorSample, preview::kBarRow, log_pane::kHeadColumn, c.colour_cursor);
  // 8. The help line.
  page.text(state.text_add_next, frame::kHelpRow, frame::kHelpColumn, c.colour_help);

  // The panel, always in light grey on black.
  // 9. Its double frame.
  page.row_run(kPanelTop, kPanelLeft, kPanelRight - 1, glyph::kDoubleLine, kPanelColour);
  page.row_run(kPanelBottom, kPanelLeft, kPanelRight - 1, glyph::kDoubleLine, kPanelColour);
  page.column_run(kPanelLeft, kPanelTop, kPanelBottom - 1, glyph::kDoubleBar, kPanelColour);
  page.column_run(kPanelRight, kPanelTop, kPanelBottom - 1, glyph::kDoubleBar, kPanelColour);
  page.cell(kPanelTop, kPanelLeft, glyph::kDoubleTopLeft, kPanelColour);
  page.cell(kPanelTop, kPanelRight, glyph::kDoubleTopRight, kPanelColour);
  page.cell(kPanelBottom, kPanelLeft, glyph::kDoubleBottomLeft, kPanelColour);
  page.cell(kPanelBottom, kPanelRight, glyph::kDoubleBottomRight, kPanelColour);
  // 10. Its title, in the top line.
  page.text(kTitle, kPanelTop, 50, kPanelColour);
  // 11. Its inside cleared.
  for (int row = kPanelTop + 1; row < kPanelBottom; ++row)
    page.row_run(row, kPanelLeft + 1, kPanelRight - 1, window::kBlank, kPanelColour);
  // 12. The arrows at the current colour's foreground and background in the swatches.
  const std::uint8_t colour = c.byte(kItemTable[setup.setup_item].settings_byte);
  page.cell(kForegroundMarkerRow, kSwatchColumn + (colour & 0x0F), glyph::kArrowDown, kPanelColour);
  page.cell(kBackgroundMarkerRow, kSwatchColumn + (colour >> 4), glyph::kArrowUp, kPanelColour);
  // 13., 14. The item.
  page.text(kItemTable[setup.setup_item].name, 6, 51, kPanelColour);
  page.text(kItemLabel, 6, 42, kPanelColour);
  // 15. The keys.
  page.text(kTabHelp, 11, 42, kPanelColour);
  page.text(kArrowHelp, 12, 42, kPanelColour);
  page.text(kEscHelp, 13, 42, kPanelColour);
  // 16. The swatch that Left and Right change.
  page.text(kSelectedRow, setup.setup_background == kForeground ? kForegroundRow : kBackgroundRow,
            kSelectedColumn, kPanelColour);
  // 17. The two swatch labels: F.Ground: and B.Ground:.
  page.text(kGround, kForegroundRow, 42, kPanelColour);
  page.text(kGround, kBackgroundRow, 42, kPanelColour);
  page.text(kBackgroundMark, kBackgroundRow, 42, kPanelColour);
  // 18., 19. The swatches: colour i on light grey, bright white on colour i.
  for (int i = 0; i < 16; ++i) {
    page.cell(kForegroundRow, kSwatchColumn + i, glyph::kForegroundSwatch,
              static_cast<std::uint8_t>(kOnLightGrey + i));
    page.cell(kBackgroundRow, kSwatchColumn + i, glyph::kBackgroundSwatch,
              static_cast<std::uint8_t>(16 * i + kBrightWhite));
  }
}

void colour_setup(pc::Cpu& cpu, core::ResidentState& state, pc::FarPtr work) {
  core::blink_off(cpu);
  window::bios::set_cursor_shape(cpu, core::kNoCursor);

  auto handle = records::config::open_here(cpu, work);
  if (!handle) return text_mode_again(cpu);
  if (!records::config::read(cpu, state, *handle)) {
    text_mode_again(cpu);
    return records::dos::close(cpu, *handle);
  }

  ColourSetup setup;
  draw_setup(cpu, state, setup);
  for (;;) {
    SetupStep step = setup_key(setup, state.settings, window::bios::read_key(cpu));
    if (step == SetupStep::leave) break;
    if (step == SetupStep::redraw) draw_setup(cpu, state, setup);
  }

  text_mode_again(cpu);
  records::config::write_over(cpu, state, *handle);
  records::dos::close(cpu, *handle);
}

}  // namespace zib::setup
