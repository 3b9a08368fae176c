#pragma once

#include <string>

#include <QFrame>
#include <QLabel>

#include "gui/ui/mybtn.h"

namespace tavo::form {

// A label with a fixed text at a fixed place.
QLabel* Label(QWidget* parent, const char* name, const std::string& text, const QRect& place,
              bool bold = false, bool wrap = false);
Tmybtn* Button(QWidget* parent, const char* name, const std::string& caption, const QRect& place,
               const std::string& hint = {});
// The white header strip of an inner page: the brand word, the topic in bold and below it
// the subtopic (and a third line on the database page). Answers the strip's height.
int Header(QWidget* page, const std::string& topic, const std::string& subtopic,
           const std::string& third = {});
// A header's background and text colours, taken together from the palette's fields.
void SetHeaderColours(QWidget& header);
// The brand word's colour on a header: the wanted one where it reads, else the header's text.
QColor BrandColour(const QWidget& header, const QColor& wanted);
// The dark-blue strip on the left of the welcome pages with the label for the logo.
QLabel* LeftStrip(QWidget* page, const char* imageName);

inline constexpr int kPageWidth = 600;
inline constexpr int kPageHeight = 406;
inline constexpr int kButtonBarHeight = 33;
inline constexpr int kStripWidth = 90;

}  // namespace tavo::form
