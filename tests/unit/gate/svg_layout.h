#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// The room the texts and the legend swatches of a picture take, estimated as a reader sees
// them without a font at hand: a character is 0.6 em wide, a text one em high above its
// baseline and placed by its text-anchor. A swatch is a line of stroke width 2 or more, with
// half its width on every side; the thinner lines (grid, zero line, separators) run under
// everything by design and take no room.
struct LayoutBox {
  std::string name;  // the element as a reader would point at it
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct PictureLayout {
  double width = 0, height = 0;
  std::vector<LayoutBox> boxes;
};

namespace svg_layout_detail {

// The value of name="..." within one element's tag, or "" when it has none.
inline std::string attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  return tag.substr(start, tag.find('"', start) - start);
}

inline double number(const std::string& tag, const std::string& name) {
  const std::string text = attribute(tag, name);
  return text.empty() ? 0.0 : std::stod(text);
}

// Characters as shown: an entity is one, and so is every UTF-8 sequence.
inline std::size_t shownCharacters(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      const std::size_t end = text.find(';', i);
      if (end != std::string::npos) i = end;
    }
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

inline std::string shortNumber(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace svg_layout_detail

inline PictureLayout pictureLayout(const std::string& svg) {
  using namespace svg_layout_detail;
  PictureLayout layout;
  const std::size_t root_end = svg.find('>');
  const std::string root = svg.substr(0, root_end);
  layout.width = number(root, "width");
  layout.height = number(root, "height");
  for (std::size_t at = svg.find('<', root_end); at != std::string::npos; at = svg.find('<', at + 1)) {
    const std::size_t tag_end = svg.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::string tag = svg.substr(at, tag_end - at);
    if (tag.starts_with("<text ")) {
      const std::size_t close = svg.find("</text>", tag_end);
      const std::string text = svg.substr(tag_end + 1, close - tag_end - 1);
      const double x = number(tag, "x"), y = number(tag, "y");
      const double size = number(tag, "font-size");
      const double width = 0.6 * size * static_cast<double>(shownCharacters(text));
      const std::string anchor = attribute(tag, "text-anchor");
      const double left = anchor == "middle" ? x - width / 2 : anchor == "end" ? x - width : x;
      layout.boxes.push_back({"text \"" + text + "\" at (" + shortNumber(x) + ", " + shortNumber(y) + ")", left,
                              y - size, left + width, y});
      at = close;
    } else if (tag.starts_with("<line ")) {
      const double stroke = number(tag, "stroke-width");
      if (stroke < 2) continue;
      const double x1 = number(tag, "x1"), y1 = number(tag, "y1"), x2 = number(tag, "x2"), y2 = number(tag, "y2");
      layout.boxes.push_back({"line " + attribute(tag, "stroke") + " from (" + shortNumber(x1) + ", " +
                                  shortNumber(y1) + ") to (" + shortNumber(x2) + ", " + shortNumber(y2) + ")",
                              std::min(x1, x2) - stroke / 2, std::min(y1, y2) - stroke / 2,
                              std::max(x1, x2) + stroke / 2, std::max(y1, y2) + stroke / 2});
    }
  }
  return layout;
}

// One line for every pair of boxes that overlap (boxes that only touch do not) and for
// every box that reaches beyond the picture; empty when the layout is clean.
inline std::vector<std::string> layoutFaults(const PictureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<LayoutBox>& boxes = layout.boxes;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const LayoutBox& a = boxes[i];
    if (a.left < 0 || a.top < 0 || a.right > layout.width || a.bottom > layout.height)
      faults.push_back(a.name + " reaches beyond the picture");
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const LayoutBox& b = boxes[j];
      if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
        faults.push_back(a.name + " overlaps " + b.name);
    }
  }
  return faults;
}
