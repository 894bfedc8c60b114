// The paper roll the interpreter prints on: a print area inside the paper's width, the line
// being gathered (characters and bit-image columns, printed together when the line ends), whole
// blocks such as raster images and symbols, feeds and cuts. The roll's length has a cap; past it
// nothing more is drawn and the picture ends with a cut mark, so any input costs bounded memory.
// The roll grows only as far as the budget lets it hold dots.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ticket_preview/budget.h"
#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

enum class Align { Left, Center, Right };

// One character or bit image on the line: `dots` scaled up, bottom on the line's bottom.
struct LineItem {
  std::shared_ptr<const MonoBitmap> dots;
  int width = 0;   // the advance in dots, right-side spacing included
  int height = 0;  // dots.Height x scale_y
  int scale_x = 1;
  int scale_y = 1;
  bool bold = false;    // each dot drawn twice, the second one dot to the right
  int underline = 0;    // underline thickness in dots, 0 for none
  bool invert = false;  // white on black
};

class Paper {
 public:
  // `budget` must outlive the paper.
  Paper(int dots_wide, int max_height, PreviewBudget& budget);

  // Left margin and width of the print area, kept inside the paper (at least one dot wide).
  void SetArea(int left, int width);
  int AreaLeft() const { return area_left_; }
  int AreaWidth() const { return area_width_; }

  bool LineEmpty() const { return items_.empty() && line_x_ == 0; }
  int LineX() const { return line_x_; }
  // Moves the position on the line; a position outside the print area is ignored.
  void MoveTo(int x);
  // Adds the item at the position. When it does not fit on what is left of the line, the line
  // is printed first (as by a line feed with `spacing`) and the item starts the next one.
  void Put(LineItem item, Align align, int spacing);
  // Prints the line and feeds the paper by `min_feed`, or by the line's height when taller.
  void PrintLine(Align align, int min_feed);
  void DiscardLine();
  void Feed(int dots);
  // Prints a picture as wide as it is (cut at the print area's edge) below what is printed.
  void PrintBlock(const MonoBitmap& block, Align align);
  // A dashed line across the paper with a little space on each side.
  void Cut();

  // Dots the roll and the line being gathered hold so far (glyphs shared between characters
  // counted for each).
  std::int64_t Dots() const { return static_cast<std::int64_t>(roll_.dots.size()) + line_dots_; }
  // Rows left before the roll's cap.
  int RoomLeft() const { return max_height_ - y_; }
  // Whether the roll's cap has been reached; nothing is drawn after that.
  bool Full() const { return full_; }
  // The printed roll, as long as its content (the pending line printed first); empty once the
  // budget has failed.
  MonoBitmap Finish(Align align, int spacing);

 private:
  struct Placed {
    LineItem item;
    int x;
  };
  int Offset(int extent, Align align) const;
  // Makes room for rows up to `bottom` (not past the cap).
  void Grow(int bottom);
  void Advance(int dots);
  void DrawItem(const Placed& placed, int left, int bottom);
  void DrawDashes(int y, int thickness);

  PreviewBudget& budget_;
  MonoBitmap roll_;
  int max_height_;
  int area_left_ = 0;
  int area_width_;
  int y_ = 0;  // top of the next line
  int line_x_ = 0;
  int line_extent_ = 0;
  std::vector<Placed> items_;
  std::int64_t line_dots_ = 0;  // of the items' pictures
  bool full_ = false;
};

}  // namespace tarnwick::ticket_preview
