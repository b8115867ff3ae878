#pragma once
// Pictures for controls and windows, made without loading the toolkit's image plugins at
// start-up: each plugin is a library to load, and reading one image file loads them all.
#include <QIcon>

class QStyle;

namespace vcl {

// A vector picture (an SVG resource) as an icon, drawn at the size and resolution it is shown
// at, as the toolkit's SVG icon plugin would draw it.
QIcon SvgIcon(const QString &resource);

// The style the application would have chosen, except that the menu bar's overflow button
// gets its picture when it is first drawn, not when the bar is made. The button shows only
// when the menus do not fit; its picture is read from image files.
QStyle *NewApplicationStyle();

} // namespace vcl
